// Drop-down lists whose entries stand for small codes stored in the Setup image, and the
// combo box that holds one (`CComboBoxTab`).
#pragma once
#include <deque>
#include <span>
#include <string>
#include <vector>

#include <QComboBox>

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

// A combo box filled from a code table. Reading the selection gives the entry's code;
// showing a stored code selects the first entry with that code, else the entry of the
// fallback code, else the first entry.
class CComboBoxTab : public QComboBox {
    Q_OBJECT
public:
    explicit CComboBoxTab(QWidget* parent = nullptr);

    // Clears the box and adds the captions in table order; the table is copied.
    void SetTable(CodeTable table, int fallbackCode);
    void SetTable(CodeTable table);  // fallback: the first entry's code
    // Code of the selected entry, or -1 when nothing is selected.
    int SelectedCode() const;
    // Selects the entry for a stored value; signals are blocked, nothing is written.
    void ShowCode(int code);
    // Whether `code` has an entry.
    bool HasCode(int code) const;
    const std::vector<CodeEntry>& Table() const { return m_Table; }

private:
    std::vector<CodeEntry> m_Table;
    int m_Fallback = 0;
};

}  // namespace zbrv
