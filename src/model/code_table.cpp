// Code tables and the lists built at run time.
#include "model/code_table.h"

#include <utility>

namespace zbrv {

int FindCode(CodeTable table, int code) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].code == code) return static_cast<int>(i);
    }
    return -1;
}

void CodeList::Add(int code, std::string caption) {
    m_Captions.push_back(std::move(caption));
    m_Entries.push_back({code, m_Captions.back().c_str()});
}

void CodeList::Add(CodeTable table) { m_Entries.insert(m_Entries.end(), table.begin(), table.end()); }

}  // namespace zbrv
