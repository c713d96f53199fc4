// The source pages: the unit's time source (m_System.timeSource) as a radio group. Each
// page offers the sources that fit its units; a change makes the sheet rebuild the pages
// after the active one, since which pages follow depends on the source.
#pragma once
#include "pages/declared_page.h"

namespace zbrv {

class CCfgSource : public CDeclaredPage {
    Q_OBJECT
public:
    using CDeclaredPage::CDeclaredPage;

protected:
    void OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) override;
};

#define ZBRV_SOURCE_PAGE(name)                    \
    class name final : public CCfgSource {        \
    public:                                       \
        explicit name(QWidget* parent = nullptr); \
    };

ZBRV_SOURCE_PAGE(CCfgSourceEth)
ZBRV_SOURCE_PAGE(CCfgSourceEthLtc)
ZBRV_SOURCE_PAGE(CCfgSourceEthLtcRv)
ZBRV_SOURCE_PAGE(CCfgSourceEthLtcHxr)
ZBRV_SOURCE_PAGE(CCfgSourceEthMaster)
ZBRV_SOURCE_PAGE(CCfgSourceLtc)
ZBRV_SOURCE_PAGE(CCfgSourceIrig)
ZBRV_SOURCE_PAGE(CCfgSourceLtcIrig)
#undef ZBRV_SOURCE_PAGE

}  // namespace zbrv
