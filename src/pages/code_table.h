// The combo box that holds a code table (`CComboBoxTab`); the tables themselves are
// model/code_table.h.
#pragma once
#include <vector>

#include <QComboBox>

#include "model/code_table.h"

namespace zbrv {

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
