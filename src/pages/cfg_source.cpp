// The source pages as declarations: which time sources each one offers, under which captions.
#include "pages/cfg_source.h"

#include "pages/property_sheet_cfg.h"

namespace zbrv {
namespace {

// This is the field every source page's one radio group writes, and the one OnBoundFieldWritten
// checks before rebuilding the sheet.
constexpr const char* kTimeSourceField = "m_System.timeSource";
constexpr SetupSection kSourceReads[] = {SetupSection::System, SetupSection::Konst};

// Each entry pairs a timeSource code with its caption. A code means the same source on every page
// (4 is NTP, 5 KSB, 7 IRIG-B); pages differ only in which codes they offer and how they caption
// them.
constexpr CodeEntry kEth[] = {{4, "NTP   (For diagnostics only?)"}, {5, "KSB"}};
constexpr CodeEntry kEthLtc[] = {
    {0, "LTC: KSB"},          {1, "LTC"},           {2, "Serial"}, {3, "Serial: KSB Slave"},
    {4, "Ethernet: NTP"},     {5, "Ethernet: KSB"}, {7, "IRIG-B"}, {11, "Ethernet: ST2110-40"},
    {12, "Ethernet: Art-Net"}};
constexpr CodeEntry kEthLtcRv[] = {{0, "LTC: KSB"},      {1, "LTC"},           {2, "Serial"},
                                   {4, "Ethernet: NTP"}, {5, "Ethernet: KSB"}, {7, "IRIG-B"}};
constexpr CodeEntry kEthLtcHxr[] = {{0, "LTC: KSB"},
                                    {1, "LTC   (For diagnostics only)"},
                                    {4, "Ethernet: NTP   (For diagnostics only)"},
                                    {5, "Ethernet: KSB"},
                                    {10, "Serial: KSB Master"}};
constexpr CodeEntry kEthMaster[] = {
    {4, "NTP    (For diagnostics only)"}, {5, "KSB   (KSB Client)"}, {6, "DMQ    (KSB Master)"}};
constexpr CodeEntry kLtc[] = {{0, "LTC (KSB)"}, {1, "LTC"}, {2, "Serial"}, {3, "Serial (KSB Slave)"}};
// Entries need not follow code order: IRIG-B (7) comes before Serial (2) here.
constexpr CodeEntry kIrig[] = {{7, "IRIG-B"}, {2, "Serial"}, {3, "Serial (KSB Slave)"}};
constexpr CodeEntry kLtcIrig[] = {{1, "LTC"}, {7, "IRIG-B"}};

// One radio group per page.
const FieldBinding kEthControls[] = {Radio("Source", kTimeSourceField, kEth)};
const FieldBinding kEthLtcControls[] = {Radio("Source", kTimeSourceField, kEthLtc)};
const FieldBinding kEthLtcRvControls[] = {Radio("Source", kTimeSourceField, kEthLtcRv)};
const FieldBinding kEthLtcHxrControls[] = {Radio("Source", kTimeSourceField, kEthLtcHxr)};
const FieldBinding kEthMasterControls[] = {Radio("Source", kTimeSourceField, kEthMaster)};
const FieldBinding kLtcControls[] = {Radio("Source", kTimeSourceField, kLtc)};
const FieldBinding kIrigControls[] = {Radio("Source", kTimeSourceField, kIrig)};
const FieldBinding kLtcIrigControls[] = {Radio("Source", kTimeSourceField, kLtcIrig)};

// All source pages share the caption "Source" and one read list; only their radio lists differ.
const PageDeclaration kSourceEth{"Source", kSourceReads, kEthControls};
const PageDeclaration kSourceEthLtc{"Source", kSourceReads, kEthLtcControls};
const PageDeclaration kSourceEthLtcRv{"Source", kSourceReads, kEthLtcRvControls};
const PageDeclaration kSourceEthLtcHxr{"Source", kSourceReads, kEthLtcHxrControls};
const PageDeclaration kSourceEthMaster{"Source", kSourceReads, kEthMasterControls};
const PageDeclaration kSourceLtc{"Source", kSourceReads, kLtcControls};
const PageDeclaration kSourceIrig{"Source", kSourceReads, kIrigControls};
const PageDeclaration kSourceLtcIrig{"Source", kSourceReads, kLtcIrigControls};

}  // namespace

// The sheet rebuilds only when the write reached the unit, the field is timeSource and the page
// belongs to a sheet; any other outcome or field leaves the later pages alone.
void CCfgSource::OnBoundFieldWritten(const FieldBinding& binding, WriteOutcome outcome) {
    // The pages after this one depend on the source (display modes, Ethernet pages ...).
    if (outcome == WriteOutcome::Written && std::string_view(binding.field) == kTimeSourceField && Sheet()) {
        // The string_view comparison matches by content, so a binding that names the field through
        // another pointer still triggers the rebuild.
        Sheet()->RebuildPagesAfterActive();
    }
}

// Each constructor only passes its declaration to CCfgSource, so all of them share its
// rebuild-on-write behaviour.
CCfgSourceEth::CCfgSourceEth(QWidget* parent) : CCfgSource(kSourceEth, parent) {}
CCfgSourceEthLtc::CCfgSourceEthLtc(QWidget* parent) : CCfgSource(kSourceEthLtc, parent) {}
CCfgSourceEthLtcRv::CCfgSourceEthLtcRv(QWidget* parent) : CCfgSource(kSourceEthLtcRv, parent) {}
CCfgSourceEthLtcHxr::CCfgSourceEthLtcHxr(QWidget* parent) : CCfgSource(kSourceEthLtcHxr, parent) {}
CCfgSourceEthMaster::CCfgSourceEthMaster(QWidget* parent) : CCfgSource(kSourceEthMaster, parent) {}
CCfgSourceLtc::CCfgSourceLtc(QWidget* parent) : CCfgSource(kSourceLtc, parent) {}
CCfgSourceIrig::CCfgSourceIrig(QWidget* parent) : CCfgSource(kSourceIrig, parent) {}
CCfgSourceLtcIrig::CCfgSourceLtcIrig(QWidget* parent) : CCfgSource(kSourceLtcIrig, parent) {}

}  // namespace zbrv
