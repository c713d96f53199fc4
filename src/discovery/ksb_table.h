// The KSB system table: the 13 column texts of a LAN unit, its export line, the table
// fill by ID, and which selected units each many-unit operation takes.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "link/device_info.h"

namespace zbrv {

inline constexpr size_t kKsbColumnCount = 13;

enum class ColumnAlign { Left, Centre };

struct KsbColumn {
    const char* title;
    int width;  // pixels
    ColumnAlign align;
};

extern const std::array<KsbColumn, kKsbColumnCount> kKsbColumns;

// The first line of every export ("ID\tIP\t...\tOption").
extern const char* const kKsbExportHeader;

using KsbRow = std::array<std::string, kKsbColumnCount>;

KsbRow KsbRowTexts(const DeviceInfo& unit);
// MAC bytes 3..5 as "%02X %02X %02X": the key of a table row.
std::string KsbIdText(const DeviceInfo& unit);
// GROUP ascending without repeats, joined by ","; groups also in IGROUPS as "(%i)".
std::string KsbGroupText(const DeviceInfo& unit);
// The columns joined by tabs, "V " before a non-empty firmware text.
std::string KsbExportLine(const KsbRow& row);

// The table as the KSB dialog keeps it between scans: rows keyed by their ID text.
class KsbTable {
public:
    struct Row {
        KsbRow texts;
        DeviceInfo unit;
    };

    void Clear() { rows_.clear(); }
    // Updates the row of every unit in place or appends it; master and DMQ units (mode
    // bytes 1 and 6) lose their row unless `includeMasters`.
    void Fill(const std::vector<DeviceInfo>& units, bool includeMasters);
    const std::vector<Row>& Rows() const { return rows_; }
    // The header line, then one line per row in row order.
    std::vector<std::string> ExportLines() const;

private:
    std::vector<Row> rows_;
};

enum class UnitOperation { IdentStart, IdentStop, Reboot, AssignGroup, SetPassword };

struct UnitSelection {
    std::vector<DeviceInfo> units;  // the units the operation goes to, in selection order
    size_t excluded = 0;            // selected units the operation leaves out
};

UnitSelection SelectUnits(UnitOperation operation, const std::vector<DeviceInfo>& selected);
// The message shown when a selection leaves no unit for the operation.
std::string NoUnitMessage(UnitOperation operation);

// Shown before "Pick Group" when the selection held units that take no group.
extern const char* const kGroupExclusionNote;
extern const char* const kPasswordSetMessage;
// "Set Group %i for selected Devices?"
std::string GroupQuestion(int group);
// "Error:\n%s"
std::string OperationErrorMessage(const std::string& error);

}  // namespace zbrv
