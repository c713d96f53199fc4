// Export text building and the all-or-nothing file write (temporary file, then rename).
#include "discovery/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zbrv {

// Each named choice returns at once; Other, and any value outside the four enumerators, falls
// through to the edit text below.
char ExportSeparator(ExportSeparatorChoice choice, const std::string& otherText) {
    switch (choice) {
        case ExportSeparatorChoice::Semicolon:
            return ';';
        case ExportSeparatorChoice::Comma:
            return ',';
        case ExportSeparatorChoice::Tab:
            return '\t';
        case ExportSeparatorChoice::Other:
            break;
    }
    // Only the edit's first byte counts, so an edit holding "|x" gives '|'.
    return otherText.empty() ? ';' : otherText[0];
}

std::string ProposedExportName(ExportSeparatorChoice choice) {
    return std::string("Korva KSB-Devicelist") + (choice == ExportSeparatorChoice::Semicolon ? ".csv" : ".txt");
}

std::string BuildExportText(const std::vector<std::string>& lines, const ExportFormat& format) {
    // ExportQuote::None gives an empty quote string, so fields are joined bare.
    const std::string quote = format.quote == ExportQuote::Double   ? "\""
                              : format.quote == ExportQuote::Single ? "'"
                                                                    : "";
    std::string text;
    for (const std::string& line : lines) {
        size_t begin = 0;
        // Each pass emits one field: the text up to the next tab, or to the line's end on the last
        // pass. With Double quotes and ';', the line a<TAB>b becomes "a";"b" and a line feed, an
        // empty line still gives one empty quoted field, and a trailing tab gives an empty last
        // field.
        for (;;) {
            const size_t tab = line.find('\t', begin);
            const size_t end = tab == std::string::npos ? line.size() : tab;
            text += quote;
            text.append(line, begin, end - begin);
            text += quote;
            if (tab == std::string::npos) break;
            text += format.separator;
            begin = tab + 1;
        }
        text += '\n';
    }
    return text;
}

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    // Loops because write may take only part of the text; EINTR retries, while an error or a
    // zero-byte write fails the whole write, so the loop cannot spin.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteExportFile(const std::string& path, const std::vector<std::string>& lines, const ExportFormat& format,
                     std::string& error) {
    error.clear();
    const std::string text = BuildExportText(lines, format);
    // The text goes to a new file next to the target, which replaces the target only once it
    // is complete on disk.
    static std::atomic<unsigned> counter{0};
    // The process id and a per-process counter keep concurrent exports apart, for example
    // "list.csv.part4321-0"; O_EXCL refuses a name that already exists rather than writing into
    // it.
    const std::string temporary =
        path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "Could not open file.";
        return false;
    }
    // fsync puts the text on disk before the rename can replace the target; errno is saved before
    // close can change it.
    bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    written = (::close(fd) == 0) && written;
    // The temporary sits in the target's directory, so rename swaps it in whole; on any failure it
    // is unlinked and the target keeps its old contents.
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    const int failure = written ? errno : writeErrno;
    ::unlink(temporary.c_str());
    error = written ? "Could not open file." : std::string("Could not write file: ") + std::strerror(failure);
    return false;
}

}  // namespace zbrv
