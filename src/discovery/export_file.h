// The device-list export: the KSB table's lines written as separated, optionally quoted
// fields for a spreadsheet.
#pragma once
#include <string>
#include <vector>

namespace zbrv {

enum class ExportSeparatorChoice { Semicolon, Comma, Tab, Other };
enum class ExportQuote { None, Double, Single };

struct ExportFormat {
    char separator = ';';
    ExportQuote quote = ExportQuote::None;
};

// The separator a radio choice stands for; "Other" takes the edit's first character
// (";" when the edit is empty).
char ExportSeparator(ExportSeparatorChoice choice, const std::string& otherText);
// "Korva KSB-Devicelist.csv" for the semicolon choice, else ".txt".
std::string ProposedExportName(ExportSeparatorChoice choice);

// Save dialog filters: description and pattern; the second one is preselected.
inline constexpr const char* kExportFilterText = "Textfiles (*.csv, *.txt)";
inline constexpr const char* kExportFilterTextPattern = "*.csv;*.txt";
inline constexpr const char* kExportFilterAll = "All Files (*.*)";
inline constexpr const char* kExportFilterAllPattern = "*.*";

// Each line split at tabs, every field quoted, fields joined by the separator, each line
// ended by a line feed. Bytes are written as they are.
std::string BuildExportText(const std::vector<std::string>& lines, const ExportFormat& format);

// Writes the whole export or nothing: an existing file keeps its contents when the
// export cannot be written completely. "Could not open file." when it cannot be created.
[[nodiscard]] bool WriteExportFile(const std::string& path, const std::vector<std::string>& lines,
                                   const ExportFormat& format, std::string& error);

}  // namespace zbrv
