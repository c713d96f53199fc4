// The code-table combo box.
#include "pages/code_table.h"

#include <QSignalBlocker>

namespace zbrv {

CComboBoxTab::CComboBoxTab(QWidget* parent) : QComboBox(parent) {}

void CComboBoxTab::SetTable(CodeTable table, int fallbackCode) {
    // Blocks signals so that refilling emits no selection-change signals; the box ends with no
    // selection (-1) until ShowCode is called.
    const QSignalBlocker blocker(this);
    clear();
    m_Table.assign(table.begin(), table.end());
    m_Fallback = fallbackCode;
    for (const CodeEntry& entry : m_Table) addItem(QString::fromUtf8(entry.caption));
    setCurrentIndex(-1);
}

// An empty table gets fallback 0.
void CComboBoxTab::SetTable(CodeTable table) { SetTable(table, table.empty() ? 0 : table.front().code); }

int CComboBoxTab::SelectedCode() const {
    const int index = currentIndex();
    // Gives -1 both when nothing is selected and when the index lies outside the copied table.
    if (index < 0 || index >= static_cast<int>(m_Table.size())) return -1;
    return m_Table[static_cast<size_t>(index)].code;
}

void CComboBoxTab::ShowCode(int code) {
    const QSignalBlocker blocker(this);
    int index = FindCode(m_Table, code);
    // Example: with a table of codes {3, 5} and fallback 5, ShowCode(9) selects the entry for 5;
    // if 5 were missing too, the first entry is selected, and an empty table stays at -1.
    if (index < 0) index = FindCode(m_Table, m_Fallback);
    if (index < 0 && !m_Table.empty()) index = 0;
    setCurrentIndex(index);
}

bool CComboBoxTab::HasCode(int code) const { return FindCode(m_Table, code) >= 0; }

}  // namespace zbrv
