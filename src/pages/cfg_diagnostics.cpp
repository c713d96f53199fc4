// The status pages: declarations, and the report box of the diagnostic pages.
#include "pages/cfg_diagnostics.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "model/value_lists.h"
#include "pages/diagnostic_reports.h"

namespace zbrv {
namespace {

// The hands move and the reports change every second; that is the pace the unit updates them.
constexpr int kStatusPollMs = 1000;

// A status section's bytes as this page read them last; empty when it read none or the unit
// reports no such section.
std::span<const uint8_t> Section(const CPropertyPageCfg& page, StatusSection section) {
    const StatusImageBytes* bytes = page.StatusBytes();
    if (!bytes || SectionAddress(*bytes, section) == 0) return {};
    const SectionLayout& layout = Layout(section);
    return std::span<const uint8_t>(bytes->data() + layout.imageOffset, layout.capacity);
}

std::string HandsTime(const CPropertyPageCfg& page) {
    const std::span<const uint8_t> hands = Section(page, StatusSection::Hands);
    return hands.empty() ? "n/a" : HandsTimeText(hands);
}

constexpr SetupSection kHandsReads[] = {SetupSection::Hands};
constexpr StatusSection kHandsStatus[] = {StatusSection::Hands};
const FieldBinding kHandsControls[] = {
    StatusText("Hands", &HandsTime),
    Check("Backlight Auto", "m_Hands.f1.b", 1),
    Spin("Backlight", "m_Hands.f1.b", Bits(4, 7), 0, 15),
    Combo("Time Zone", "m_Hands.f1.b", Bits(2, 3), lists::kTimeZone),
    Spin("Mode", "m_Hands.f2.b", Bits(0, 3), 0, 15),
    Spin("Address", "m_Hands.Address", kWholeField, 0, 255),
};
const PageDeclaration kHands{"Clock", kHandsReads, kHandsControls, kHandsStatus, kStatusPollMs};

std::string HandsReport(const CPropertyPageCfg& page) {
    const std::span<const uint8_t> hands = Section(page, StatusSection::Hands);
    if (!page.StatusBytes()) return {};
    return HandsDebugReport(hands, Section(page, StatusSection::HandPos));
}
std::string DcfrReport(const CPropertyPageCfg& page) {
    return page.StatusBytes() ? DcfReport(Section(page, StatusSection::Dcfr)) : std::string();
}

constexpr StatusSection kHandsDebugStatus[] = {StatusSection::Hands, StatusSection::HandPos};
constexpr StatusSection kDcfrStatus[] = {StatusSection::Dcfr};
const PageDeclaration kHandsDebug{"Hands Debug", {}, {}, kHandsDebugStatus, kStatusPollMs};
// The reader's settings ("Impulse Telegram", "Inverted Polarity") live in the unit's DCF
// reader section, which the program's record has no place for and which is known only to
// be there: no byte of it is named, so the page offers no control that would show a state
// the unit never reported.
const PageDeclaration kDcfr{"DCF Read", {}, {}, kDcfrStatus, kStatusPollMs};

}  // namespace

CCfgHands::CCfgHands(QWidget* parent) : CDeclaredPage(kHands, parent) {}

CReportPage::CReportPage(const PageDeclaration& declaration, std::string (*report)(const CPropertyPageCfg&),
                         QWidget* parent)
    : CDeclaredPage(declaration, parent), m_MakeReport(report) {
    m_Text = new QPlainTextEdit(this);
    m_Text->setObjectName(QStringLiteral("report"));
    m_Text->setAccessibleName(QString::fromUtf8(declaration.caption));  // the page's one report
    m_Text->setReadOnly(true);
    m_Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_Text->setTabStopDistance(4 * m_Text->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2);
    m_Text->setMinimumSize(520, 360);
    Form()->addRow(m_Text);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("Refresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { OnSetActive(); });  // a failed read keeps the text
    Form()->addRow(refresh);
}

void CReportPage::ShowValues() {
    CDeclaredPage::ShowValues();
    UpdateReport();
}

void CReportPage::ShowStatusValues() {
    CDeclaredPage::ShowStatusValues();
    UpdateReport();
}

void CReportPage::UpdateReport() {
    std::string report = m_MakeReport(*this);
    if (report == m_Report) return;  // the operator's place in the text stays while nothing changed
    m_Report = std::move(report);
    const int scrolled = m_Text->verticalScrollBar()->value();
    m_Text->setPlainText(QString::fromStdString(m_Report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_Text->verticalScrollBar()->setValue(scrolled);
}

CCfgHandsDebug::CCfgHandsDebug(QWidget* parent) : CReportPage(kHandsDebug, &HandsReport, parent) {}
CCfgDcfr::CCfgDcfr(QWidget* parent) : CReportPage(kDcfr, &DcfrReport, parent) {}

}  // namespace zbrv
