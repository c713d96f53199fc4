// The KSB master, analyzer, clock-hand, diagnostic and receiver pages against the simulated
// unit: items and their zone records, the offset's limits, the reports following the unit's
// status, the remote keys and the screenshot, and the receivers as time sources.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "model/time_zones.h"
#include "page_rig.h"
#include "pages/cfg_diagnostics.h"
#include "pages/cfg_generator.h"
#include "pages/cfg_ksb.h"
#include "pages/diagnostic_reports.h"

namespace zbrv::testing {
namespace {

// Path prefix for one item's members. The ksbgItem placeholder in it is bound to a number by
// FindField's substitution map.
constexpr std::string_view kItem = "m_KsbMaster.item[ksbgItem].";

// Resolves the member under the given item. For example, ItemField(2, "mflags.b") names item 2's
// mflags byte, which belongs to "Timer C". The result of FindField is dereferenced without a
// check, so the member must exist.
FieldRef ItemField(int item, std::string_view member) {
    return *FindField(std::string(kItem) + std::string(member), {{"ksbgItem", item}});
}
// Zone record owned by an item. The tests use item 1 for "Timer B", item 2 for "Timer C" and item
// 6 for "Time".
FieldRef ZoneRecordOf(int item) { return *FindField("m_KsbMaster.tz[ksbgItem]", {{"ksbgItem", item}}); }

template <class Widget = QWidget>
Widget* Control(CPropertyPageCfg* page, std::string_view name, const BitGroup& bits = kWholeField) {
    return qobject_cast<Widget*>(page->BoundWidget(name, bits));
}

// Status entry index of a section, taken from its layout's entry offset. SetStatusBytes addresses
// the section's bytes through this index.
size_t StatusEntry(StatusSection section) { return StatusEntryIndex(Layout(section).entryOffset); }

// Each test runs once over USB and once over LAN. All of them use a product 26 unit with the
// master page shown.
class KsbMasterPage : public ::testing::TestWithParam<Via> {
protected:
    KsbMasterPage() : rig(GetParam()) {}
    // Messages raised while connecting and showing the page are cleared, so each test sees only
    // the messages it causes itself.
    void SetUp() override {
        sim::UnitSpec unitSpec;
        unitSpec.product = 26;
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
        page = rig.Show<CCfgKsbMaster>("CCfgKsbMaster");
        ASSERT_NE(page, nullptr);
        selector = Control<CComboBoxTab>(page, "ksbgItem");
        ASSERT_NE(selector, nullptr);
        rig.ui.Clear();
    }
    // Selects an item by its shown text. If the text is missing, findText gives -1 and the
    // selector ends up with no current item.
    void Choose(const char* item) { selector->setCurrentIndex(selector->findText(item)); }

    PageRig rig;
    CCfgKsbMaster* page = nullptr;
    CComboBoxTab* selector = nullptr;
};

TEST_P(KsbMasterPage, ControlsWriteTheChosenItemOnly) {
    // Nine items. "Timer C" sits at index 2 and "Time" at index 6, the indexes that ItemField uses
    // below.
    ASSERT_EQ(selector->count(), 9);
    Choose("Timer C");
    EXPECT_EQ(page->Index("ksbgItem"), 2);
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);  // choosing writes nothing

    // Item 0's byte is remembered to prove that editing item 2 leaves the other items alone.
    const uint8_t item0 = rig.UnitBytes(ItemField(0, "mflags.b")).at(0);
    // 0x3F is put straight into item 2's byte in the setup image, and ShowValues loads it onto the
    // page. Setting bit 7 then gives 0x3F | 0x80 = 0xBF, which shows that only the control's own
    // bit changed.
    rig.Device().Setup()[ItemField(2, "mflags.b").imageOffset] = 0x3F;
    page->ShowValues();
    Control<QCheckBox>(page, std::string(kItem) + "mflags.b", Bit(7))->setChecked(true);
    EXPECT_EQ(rig.UnitBytes(ItemField(2, "mflags.b")).at(0), 0xBF);
    EXPECT_EQ(rig.UnitBytes(ItemField(0, "mflags.b")).at(0), item0);

    // The time item offers its two formats; AM/PM stores 7 in bits 0-3.
    Choose("Time");
    // The format list is bound to bits 0-3 of the Time item's f1 byte. That is why the check below
    // masks with 0x0F.
    auto* format = Control<CComboBoxTab>(page, std::string(kItem) + "f1.b", Bits(0, 3));
    ASSERT_EQ(format->count(), 2);
    Pick(format, "HH:MM:SS (AM/PM)");
    EXPECT_EQ(rig.UnitBytes(ItemField(6, "f1.b")).at(0) & 0x0F, 7);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(KsbMasterPage, ItemsEnableTheirOwnControlsAndOnlyTimersAndTimeHaveAZone) {
    // Each control is found through its field and bit group. f2.b carries two controls: the mode
    // in bits 0-3 and the colour change in bits 5-7.
    auto* mode = Control(page, std::string(kItem) + "f2.b", Bits(0, 3));
    auto* offset = Control(page, std::string(kItem) + "offset.l");
    auto* colourChange = Control(page, std::string(kItem) + "f2.b", Bits(5, 7));
    auto* leading = Control(page, std::string(kItem) + "mflags.b", Bit(7));
    auto* flash = Control(page, std::string(kItem) + "mflags.b", Bit(4));
    ASSERT_TRUE(mode && offset && colourChange && leading && flash);
    struct Case {
        const char* item;
        bool timer, colourChange, zone;
    };
    // Only the timer enables mode, offset and flash. Date also disables the colour change. Leading
    // stays enabled for every item. Timer and Time show the zone.
    for (const Case& c : {Case{"Timer F", true, true, true}, Case{"Time", false, true, true},
                          Case{"Date", false, false, false}, Case{"Timecode", false, true, false}}) {
        SCOPED_TRACE(c.item);
        Choose(c.item);
        EXPECT_EQ(mode->isEnabled(), c.timer);
        EXPECT_EQ(offset->isEnabled(), c.timer);
        EXPECT_EQ(flash->isEnabled(), c.timer);
        EXPECT_EQ(colourChange->isEnabled(), c.colourChange);
        EXPECT_TRUE(leading->isEnabled());
        // The zone list sits inside a container, and it is the container that is hidden for items
        // without a zone.
        EXPECT_EQ(page->ZoneList()->parentWidget()->isHidden(), !c.zone);
    }
    // Enabling, disabling and hiding while changing items must write nothing to the unit.
    EXPECT_EQ(rig.ConfigWriteCount(), 0u);
}

TEST_P(KsbMasterPage, ChosenZoneWritesTheItemsWholeRecordAndFieldsFollow) {
    Choose("Timer B");
    CComboBoxTab* zones = page->ZoneList();
    // The write count is taken before the pick, so the check below sees exactly the writes caused
    // by choosing the zone.
    const size_t writes = rig.ConfigWriteCount();
    Pick(zones, "CET/CEST: Central European Time");
    ZoneRecord expected{};
    // The record now in the image must equal what BuildZoneRecord makes for zone 4 when started
    // from the same bytes. This proves that the pick stored zone 4's full record.
    std::copy_n(rig.Device().Setup().begin() + ZoneRecordOf(1).imageOffset, kZoneRecordSize, expected.begin());
    ZoneRecord built = expected;
    ASSERT_TRUE(BuildZoneRecord(4, built));
    EXPECT_EQ(expected, built);
    EXPECT_EQ(rig.UnitBytes(ZoneRecordOf(1)), std::vector<uint8_t>(built.begin(), built.end()));
    // The whole record goes in a single block write, not one write per field.
    EXPECT_EQ(rig.ConfigWriteCount(), writes + 1);  // one block
    EXPECT_TRUE(page->ZoneControl("dstStart.f1.b", Bits(0, 2))->isEnabled());

    // A heading names no zone: nothing is written and the list shows the record's zone again.
    Pick(zones, "---- Europe ----");
    EXPECT_EQ(rig.ConfigWriteCount(), writes + 1);
    EXPECT_EQ(zones->currentText(), "CET/CEST: Central European Time");

    // One field: only its bits go. +2:00 with the central European change times matches no
    // rule, so the list keeps its entry.
    auto* hours = qobject_cast<QSpinBox*>(page->ZoneControl("offsetFromUtc.f2.b", Bits(0, 4)));
    ASSERT_NE(hours, nullptr);
    hours->setValue(2);
    // The same field written out concretely for "Timer B", which is item 1.
    const FieldRef hoursField = *FindField("m_KsbMaster.tz[1].offsetFromUtc.f2.b");
    EXPECT_EQ(rig.UnitBytes(hoursField).at(0) & 0x1F, 2);
    EXPECT_EQ(zones->currentText(), "CET/CEST: Central European Time");

    // The time item owns the last record.
    Choose("Time");
    Pick(zones, "NST/NDT: Newfoundland");
    ZoneRecord newfoundland{};
    std::copy_n(rig.Device().Setup().begin() + ZoneRecordOf(6).imageOffset, kZoneRecordSize, newfoundland.begin());
    // MatchZone maps the stored record back to zone 7, the entry that was picked. A negative
    // result means no zone matches.
    EXPECT_EQ(MatchZone(newfoundland), 7);
    EXPECT_EQ(rig.UnitBytes(ZoneRecordOf(6)), std::vector<uint8_t>(newfoundland.begin(), newfoundland.end()));
    EXPECT_TRUE(rig.ui.Messages().empty());
}

// The list keeps the previous item's zone while the new item's record matches none; picking
// that zone gives the new item its record.
TEST_P(KsbMasterPage, PickingTheZoneKeptFromThePreviousItemWritesIt) {
    Choose("Timer B");
    CComboBoxTab* zones = page->ZoneList();
    Pick(zones, "CET/CEST: Central European Time");
    ZoneRecord central{};
    ASSERT_TRUE(BuildZoneRecord(4, central));
    // Timer C's record: the central European rules thirteen hours off UTC, no named zone.
    ZoneRecord unnamed = central;
    unnamed[1] = 13;
    ASSERT_LT(MatchZone(unnamed), 0);
    // The record is written directly into the image for item 2, so no configuration write is
    // counted for it.
    std::copy(unnamed.begin(), unnamed.end(), rig.Device().Setup().begin() + ZoneRecordOf(2).imageOffset);
    const size_t writes = rig.ConfigWriteCount();
    Choose("Timer C");
    ASSERT_EQ(zones->currentText(), "CET/CEST: Central European Time");
    // Picking the entry the list already shows must still write, because item 2's record differs
    // from it.
    Pick(zones, "CET/CEST: Central European Time");
    EXPECT_EQ(rig.UnitBytes(ZoneRecordOf(2)), std::vector<uint8_t>(central.begin(), central.end()));
    EXPECT_EQ(rig.ConfigWriteCount(), writes + 1);
    EXPECT_TRUE(rig.ui.Messages().empty());
}

TEST_P(KsbMasterPage, OffsetIsBcdWithinItsLimits) {
    Choose("Timer C");
    // The offset control holds four spin boxes: hours, minutes, seconds and frames, in that order.
    const QList<QSpinBox*> spins = Control(page, std::string(kItem) + "offset.l")->findChildren<QSpinBox*>();
    ASSERT_EQ(spins.size(), 4);
    const int limits[] = {23, 59, 59, 29};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(spins[i]->maximum(), limits[i]);
        spins[i]->setValue(i + 1);
    }
    // Values 1, 2, 3 and 4 are stored as BCD bytes with frames first and hours last, giving 04 03
    // 02 01.
    EXPECT_EQ(rig.UnitBytes(ItemField(2, "offset.l")), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
    // Past the limit is not a value: 25 hours and 45 frames stay 23 and 29.
    spins[0]->setValue(25);
    spins[3]->setValue(45);
    EXPECT_EQ(rig.UnitBytes(ItemField(2, "offset.l")), (std::vector<uint8_t>{0x29, 0x03, 0x02, 0x23}));
}

// Test names carry the link, taken from ViaName.
INSTANTIATE_TEST_SUITE_P(Links, KsbMasterPage, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

TEST(KsbPage, TimecodeOffersLtcToUnitsThatHaveIt) {
    // Product 94 lists four time code sources and product 26 lists three. Both offer the
    // ArtTimeCode entry, and it stores 2 on either unit.
    for (const auto& [product, entries] : {std::pair{94, 4}, std::pair{26, 3}}) {
        SCOPED_TRACE(product);
        PageRig rig(Via::Usb);
        sim::UnitSpec unitSpec;
        unitSpec.product = static_cast<uint8_t>(product);
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
        CPropertyPageCfg* page = rig.Show("CCfgKsb");
        ASSERT_NE(page, nullptr);
        auto* tc = Control<CComboBoxTab>(page, "m_KsbMaster.tc");
        EXPECT_EQ(tc->count(), entries);
        Pick(tc, "(OPT20: ArtTimeCode)");
        EXPECT_EQ(rig.UnitByte("m_KsbMaster.tc"), 2);
    }
}

// ---------------------------------------------------------------------------------------
// Reports

std::vector<uint8_t> Section(StatusSection section) { return std::vector<uint8_t>(Layout(section).capacity, 0); }
// Writes seven bytes at `at`: the year little-endian in two bytes, then month, day, hour, minute
// and second. For example, 2026 = 0x07EA is stored as EA 07.
void PutTime(std::vector<uint8_t>& bytes, size_t at, int year, int month, int day, int h, int m, int s) {
    bytes[at] = static_cast<uint8_t>(year);
    bytes[at + 1] = static_cast<uint8_t>(year >> 8);
    bytes[at + 2] = static_cast<uint8_t>(month);
    bytes[at + 3] = static_cast<uint8_t>(day);
    bytes[at + 4] = static_cast<uint8_t>(h);
    bytes[at + 5] = static_cast<uint8_t>(m);
    bytes[at + 6] = static_cast<uint8_t>(s);
}

TEST(DiagnosticReports, DcfHistoryNewestFirstWithUnknownReasonsAndLongUptimes) {
    std::vector<uint8_t> dcfr = Section(StatusSection::Dcfr);
    // An all-zero section has no history, and the report shows its N/A placeholder.
    EXPECT_NE(DcfReport(dcfr).find("----\r\nN/A\r\n"), std::string::npos);

    using namespace dcfr_status;
    dcfr[kPulseLength] = 100;
    dcfr[kFlags] = kHasReceiver | kMinuteSync;
    // Writes history entry i at kHistory + i * kEntrySize. The uptime is stored little-endian in
    // four bytes, followed by a fixed time and the reason code.
    const auto entry = [&](size_t i, uint32_t uptime, int reason) {
        const size_t at = kHistory + i * kEntrySize;
        for (int b = 0; b < 4; ++b) dcfr[at + kEntryUptime + b] = static_cast<uint8_t>(uptime >> (8 * b));
        PutTime(dcfr, at + kEntryTime, 2026, 12, 13, 5, 6, 7);
        dcfr[at + kEntryReason] = static_cast<uint8_t>(reason);
    };
    // 360000 seconds is exactly 100 hours. It is expected as 100:00:00, so long uptimes do not
    // wrap at a day.
    entry(0, 360000, 13);
    entry(3, 59, 20);
    const std::string report = DcfReport(dcfr);
    // Only the receiver and minute-sync flags are set, so second pulse and time valid must read
    // "no".
    EXPECT_NE(report.find("Length of seconds pulse:\t100\r\nMinute sync:\t\tyes\r\nSecond pulse valid:\t\tno\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("Has dcfr:\t\t\tyes\r\nTime valid:\t\tno\r\n"), std::string::npos);
    // Entry 3 (reason 20, which has no text) comes before entry 0 (reason 13, "Telegram ok"). This
    // shows the higher index printed first, and entry 0 closing the report.
    const std::string history = "-\r\nReason 20 unknown\r\n[100:00:00; 05:06:07 13.12.2026]\tTelegram ok\r\n";
    EXPECT_TRUE(report.ends_with(history)) << report;
    EXPECT_EQ(report.find("N/A"), std::string::npos);
}

TEST(DiagnosticReports, HandsReportAndTime) {
    std::vector<uint8_t> hands = Section(StatusSection::Hands);
    std::vector<uint8_t> positions = Section(StatusSection::HandPos);
    // Mode 9 has no name, and sweep error 2 is reported as an odd position.
    hands[hands_status::kMode] = 9;
    hands[hands_status::kSweepError] = 2;
    // The last sweep sensor value, at index 59, must appear as the final number before the minute
    // row.
    positions[hand_positions::kSweepSensor + 59] = 42;
    const std::string report = HandsDebugReport(hands, positions);
    EXPECT_TRUE(report.starts_with("Current hand mode:\tunknown\r\n")) << report;
    EXPECT_NE(report.find("Sweep last error :\todd position.\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nSweep:\t00 "), std::string::npos);
    EXPECT_NE(report.find(" 42 \r\nMinute:\t"), std::string::npos);
    EXPECT_NE(report.find("Position:\t00 01 "), std::string::npos);
    // A zero last correction still prints its time and date, all as zeros.
    EXPECT_TRUE(report.ends_with("\tLastCorrection:\t0 \t(00:00:00 00.00.0000)\r\n"));

    // An all-zero displayed time prints the date as n/a. Once PutTime fills it, the date shows as
    // day.month.year.
    EXPECT_EQ(HandsTimeText(hands), "00:00:00 (Date: n/a)");
    PutTime(hands, hands_status::kDisplayed, 2026, 12, 13, 10, 11, 12);
    EXPECT_EQ(HandsTimeText(hands), "10:11:12 (Date: 13.12.2026)");
}

class DiagnosticPage : public ::testing::TestWithParam<Via> {
protected:
    DiagnosticPage() : rig(GetParam()) {}
    PageRig rig;
};

// Product 2 unit. Polling is checked only after the sheet is shown, because the timer runs only
// while the page is visible.
TEST_P(DiagnosticPage, ReportsFollowTheUnitWhileVisibleAndStopWhenHiddenOrGone) {
    sim::UnitSpec unitSpec;
    unitSpec.product = 2;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    auto* dcf = rig.Show<CCfgDcfr>("CCfgDcfr");
    ASSERT_NE(dcf, nullptr);
    EXPECT_TRUE(dcf->Report().ends_with("N/A\r\n"));
    rig.sheet->show();
    ASSERT_TRUE(dcf->isVisible());
    ASSERT_NE(dcf->PollTimer(), nullptr);
    EXPECT_TRUE(dcf->PollTimer()->isActive());

    using namespace dcfr_status;
    // Writes reason 12 into the first history entry's reason byte. The page has to pick this up by
    // polling within five seconds.
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEntry(StatusSection::Dcfr), kHistory + kEntryReason, {12}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dcf->Report().ends_with("\tFirst Telegram\r\n"); }, 5000));
    // The report text uses \r\n, but the text box must show it without any carriage returns.
    EXPECT_EQ(dcf->findChild<QPlainTextEdit*>("report")->toPlainText().toStdString().find('\r'), std::string::npos);

    // Another page in front: the DCF page stops; the hands report polls in its place.
    auto* hands = rig.Show<CCfgHandsDebug>("CCfgHandsDebug");
    ASSERT_NE(hands, nullptr);
    EXPECT_FALSE(dcf->PollTimer()->isActive());
    EXPECT_TRUE(hands->PollTimer()->isActive());
    // Mode 4 must show as RUN once the next poll reads it.
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEntry(StatusSection::Hands), hands_status::kMode, {4}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hands->Report().starts_with("Current hand mode:\tRUN\r\n"); }, 5000));

    // The unit goes away: the next tick stops and the report stays.
    const std::string shown = hands->Report();
    // After the disconnect, mode 6 is set on the unit. If a poll still reached the unit, the
    // report would change and requests would be recorded.
    rig.Device().Disconnect();
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEntry(StatusSection::Hands), hands_status::kMode, {6}));
    rig.unit->ClearRequests();
    hands->PollStatus();
    EXPECT_FALSE(hands->PollTimer()->isActive());
    EXPECT_EQ(hands->Report(), shown);
    EXPECT_TRUE(rig.unit->Requests().empty());
    EXPECT_TRUE(rig.ui.Messages().empty());
    // Hides the sheet again so no timer keeps running once the test is done.
    rig.sheet->hide();
}

TEST_P(DiagnosticPage, ClockShowsTheHandsTimeFromStatus) {
    sim::UnitSpec unitSpec;
    unitSpec.product = 2;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    // The displayed time is placed in the status before the page opens, so the label must show it
    // on first display.
    std::vector<uint8_t> time(unit_time::kSize, 0);
    PutTime(time, 0, 2026, 12, 13, 10, 11, 12);
    ASSERT_TRUE(rig.unit->SetStatusBytes(StatusEntry(StatusSection::Hands), hands_status::kDisplayed, time));
    CPropertyPageCfg* page = rig.Show("CCfgHands");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Control<QLabel>(page, "Hands")->text(), "10:11:12 (Date: 13.12.2026)");
    // The clock polls once per second.
    EXPECT_EQ(page->PollTimer()->interval(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Links, DiagnosticPage, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

// ---------------------------------------------------------------------------------------
// Analyzer commands

struct KeyCase {
    // Page class to open, button text to click, key code the simulated unit must record, and the
    // command name used in the refusal message.
    const char* page;
    const char* button;
    int code;
    const char* command;
};

class AnalyzerKeys : public ::testing::TestWithParam<std::tuple<Via, KeyCase>> {};

TEST_P(AnalyzerKeys, SendTheirCodeOverUsbAndAreRefusedOverEthernet) {
    const auto& [via, key] = GetParam();
    PageRig rig(via);
    sim::UnitSpec unitSpec;
    unitSpec.product = 96;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    CPropertyPageCfg* page = rig.Show(key.page);
    ASSERT_NE(page, nullptr);
    rig.ui.Clear();
    Control<QPushButton>(page, key.button)->click();
    if (via == Via::Usb) {
        // Over USB the unit records the key code and no message appears.
        EXPECT_EQ(rig.unit->State().lastFunctionKey, key.code);
        EXPECT_TRUE(rig.ui.Messages().empty());
        return;
    }
    // Over LAN nothing reaches the unit, which keeps -1. A single warning names the command and
    // the device's error.
    EXPECT_EQ(rig.unit->State().lastFunctionKey, -1);
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    ASSERT_FALSE(rig.Device().Error().empty());
    EXPECT_EQ(rig.ui.Messages()[0].text,
              "Can't send command '" + std::string(key.command) + "':\n" + rig.Device().Error());
    EXPECT_EQ(rig.ui.Messages()[0].icon, platform::MessageIcon::Warning);
}

// Six keys over each of the two links. "Start Generator" on the analyzer page sends the same code,
// 158, as on the keyboard page.
INSTANTIATE_TEST_SUITE_P(
    Keys, AnalyzerKeys,
    ::testing::Combine(
        ::testing::Values(Via::Usb, Via::Lan),
        ::testing::Values(KeyCase{"CCfgKeybdWva", "Store Mean", 152, "DoFunctionKey(KBD_WVA_STORE_MEAN)"},
                          KeyCase{"CCfgKeybdWva", "Reset Dropout", 153, "DoFunctionKey(KBD_WVA_DROPOUT_RESET)"},
                          KeyCase{"CCfgKeybdWva", "Freeze", 156, "DoFunctionKey(KBD_WVA_FREEZE)"},
                          KeyCase{"CCfgKeybdWva", "Start Generator", 158, "DoFunctionKey(KBD_WVA_START_GEN)"},
                          KeyCase{"CCfgKeybdWva", "Jam", 159, "DoFunctionKey(KBD_WVA_JAM)"},
                          KeyCase{"CCfgAnalyzer", "Start Generator", 158, "DoFunctionKey(KBD_WVA_START_GEN)"})),
    [](const auto& tested) {
        // The name joins link, page and button text. Spaces are removed because gtest parameter
        // names may hold only letters, digits and underscores.
        std::string name = std::string(ViaName(std::get<0>(tested.param))) + std::get<1>(tested.param).page +
                           std::get<1>(tested.param).button;
        std::erase(name, ' ');
        return name;
    });

class Screenshot : public ::testing::TestWithParam<Via> {};

TEST_P(Screenshot, SavesTheUnitsPictureWhereTheOperatorChose) {
    PageRig rig(GetParam());
    sim::UnitSpec unitSpec;
    unitSpec.product = 96;
    ASSERT_TRUE(rig.StartAndConnect(unitSpec));
    CPropertyPageCfg* page = rig.Show("CCfgKeybdWva");
    ASSERT_NE(page, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("unit.bmp");
    auto* button = Control<QPushButton>(page, "Screenshot...");
    ASSERT_NE(button, nullptr);
    rig.ui.Clear();
    {
        // The runner answers every dialog opened in its scope. A rejected file dialog must do
        // nothing and show nothing.
        const ScopedDialogRunner cancel([](QDialog&) { return int{QDialog::Rejected}; });
        button->click();
    }
    EXPECT_TRUE(rig.ui.Messages().empty());
    {
        // The file dialog is given the temporary path and accepted, so the page saves there.
        const ScopedDialogRunner choose([&](QDialog& dialog) {
            qobject_cast<QFileDialog*>(&dialog)->selectFile(path);
            return int{QDialog::Accepted};
        });
        button->click();
    }
    ASSERT_EQ(rig.ui.Messages().size(), 1u);
    // Over LAN the screenshot command is refused with the device's error, and no file is created.
    if (GetParam() == Via::Lan) {
        EXPECT_EQ(rig.ui.Messages()[0].text, "Can't send command 'DoScreenshot(file)':\n" + rig.Device().Error());
        EXPECT_FALSE(QFile::exists(path));
        return;
    }
    EXPECT_EQ(rig.ui.Messages()[0].text, "Screenshot saved to:\n" + QDir::toNativeSeparators(path).toStdString());
    EXPECT_EQ(rig.ui.Messages()[0].icon, platform::MessageIcon::Information);
    // Over USB the progress reaches 100. The saved file loads as the simulator's 8 by 4 picture.
    EXPECT_EQ(rig.ui.LastProgressPosition(), 100);
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(8, 4));
}

INSTANTIATE_TEST_SUITE_P(Links, Screenshot, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

TEST(ScreenshotSize, ComesFromThePicturesHeader) {
    // A "BM" header announces its size in bytes 2-5, little-endian: 76 01 00 00 gives 0x176, which
    // is 374.
    const uint8_t bmp[] = {'B', 'M', 0x76, 0x01, 0, 0};
    EXPECT_EQ(AnnouncedPictureSize(bmp), 0x176u);
    // Five bytes are too short to hold the size, so no size is returned.
    EXPECT_FALSE(AnnouncedPictureSize(std::span(bmp, 5)));
    const uint8_t other[] = {'P', 'N', 0x76, 0x01, 0, 0};
    // Any magic other than "BM" gives no size.
    EXPECT_FALSE(AnnouncedPictureSize(other));
}

// ---------------------------------------------------------------------------------------
// Receivers

TEST(ReceiverPages, ChoosingTheReceiverAsSourceWritesItsCodeAndRebuilds) {
    // Each receiver page is paired with the source code its radio button must store.
    for (const auto& [pageClass, code] : {std::pair{"CCfgRtpr", 11}, std::pair{"CCfgArtnet", 12}}) {
        SCOPED_TRACE(pageClass);
        PageRig rig(Via::Usb);
        sim::UnitSpec unitSpec;
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
        // The unit must not already use that source; otherwise the click would prove nothing.
        ASSERT_NE(rig.UnitByte("m_System.timeSource"), code);
        CPropertyPageCfg* page = rig.Show(pageClass);
        ASSERT_NE(page, nullptr);
        auto* button = page->BoundWidget("m_System.timeSource")->findChild<QRadioButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isChecked());
        button->click();
        EXPECT_EQ(rig.UnitByte("m_System.timeSource"), code);
        // Changing the source must rebuild the sheet exactly once.
        EXPECT_EQ(rig.sheet->rebuilds, 1);
    }
}

}  // namespace
}  // namespace zbrv::testing
