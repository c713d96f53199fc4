// The pages that show what the unit reports in its Status image: the clock hands' time with
// their settings (CCfgHands), and the reports of the hands search (CCfgHandsDebug) and of the
// DCF receiver (CCfgDcfr), kept fresh while they are visible.
#pragma once
#include <string>

#include "pages/declared_page.h"

class QPlainTextEdit;

namespace zbrv {

class CCfgHands final : public CDeclaredPage {
    Q_OBJECT
public:
    explicit CCfgHands(QWidget* parent = nullptr);
};

// A read-only report made from status sections, rebuilt at every read; "Refresh" reads again.
class CReportPage : public CDeclaredPage {
    Q_OBJECT
public:
    CReportPage(const PageDeclaration& declaration, std::string (*report)(const CPropertyPageCfg&),
                QWidget* parent = nullptr);

    void ShowValues() override;
    void ShowStatusValues() override;
    // The report as shown (lines end in "\r\n" as the unit's tools write them).
    const std::string& Report() const { return m_Report; }

private:
    void UpdateReport();

    std::string (*m_MakeReport)(const CPropertyPageCfg&);
    std::string m_Report;
    QPlainTextEdit* m_Text = nullptr;
};

class CCfgHandsDebug final : public CReportPage {
    Q_OBJECT
public:
    explicit CCfgHandsDebug(QWidget* parent = nullptr);
};

class CCfgDcfr final : public CReportPage {
    Q_OBJECT
public:
    explicit CCfgDcfr(QWidget* parent = nullptr);
};

}  // namespace zbrv
