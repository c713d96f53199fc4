// Code tables: which caption stands for which small code stored in the Setup image. The
// pages fill their drop-down lists from them; the command line names values by them.
#pragma once
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace zbrv {

// One entry of a code table. Separator entries (captions of dashes) carry a code too.
struct CodeEntry {
    int code;
    const char* caption;
};

// A code table: (code, caption) pairs in display order. An index list is a code table
// whose codes are the positions 0, 1, 2 ...
using CodeTable = std::span<const CodeEntry>;

// A code table built at run time (function tables that depend on the time source and the
// display class). It owns the captions it was given; the entries point into them, so it
// moves but does not copy.
class CodeList {
public:
    CodeList() = default;
    CodeList(CodeList&&) = default;
    CodeList& operator=(CodeList&&) = default;
    CodeList(const CodeList&) = delete;
    CodeList& operator=(const CodeList&) = delete;

    // A caption made at run time ("Display 2: Timer A").
    void Add(int code, std::string caption);
    // Entries of a fixed table (their captions are not copied).
    void Add(CodeTable table);
    CodeTable Table() const { return m_Entries; }
    size_t Size() const { return m_Entries.size(); }

private:
    std::deque<std::string> m_Captions;  // a deque keeps the captions in place as it grows
    std::vector<CodeEntry> m_Entries;
};

// Index in `table` of the first entry carrying `code`, or -1.
int FindCode(CodeTable table, int code);

}  // namespace zbrv
