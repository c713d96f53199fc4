// The real-time clock page: named zones written as one block, the list matched again after
// field edits, the enable rules, and Set Clock on the fake clock, over both links.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "model/time_zones.h"
#include "page_rig.h"
#include "pages/cfg_realtime.h"
#include "sim/unit_setup.h"

namespace zbrv::testing {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Resolves a setup path and value into a sim::SetupWrite through ResolveSetupWrite. A failure is
// only a non-fatal EXPECT that carries the resolver's message, so the caller still gets the write
// object back and goes on.
sim::SetupWrite SetupField(std::string_view path, std::string_view value) {
    sim::SetupWrite write;
    std::string error;
    EXPECT_TRUE(sim::ResolveSetupWrite(path, value, write, error)) << error;
    return write;
}

// ---------------------------------------------------------------------------------------
// The real-time clock page

class RealtimePage : public ::testing::TestWithParam<Via> {
protected:
    // Each instance builds its rig over the link given by the suite parameter, Usb or Lan, as
    // listed in the instantiation below.
    RealtimePage() : rig(GetParam()) {}

    // The ASSERTs here end only this helper, not the calling test. Clearing the UI messages and
    // the unit's requests last means each test sees only what its own steps cause, not what page
    // start-up sent or showed.
    void Open(sim::UnitSpec unitSpec = {}) {
        ASSERT_TRUE(rig.StartAndConnect(std::move(unitSpec)));
        page = rig.Show<CCfgRealtime>("CCfgRealtime");
        ASSERT_NE(page, nullptr);
        rig.ui.Clear();
        rig.unit->ClearRequests();
    }

    // Finds the entry by its visible text, then calls ChooseZone directly. The call passes whether
    // this box is the local-zone list, and the found index. The length is passed explicitly
    // because a string_view need not end in a null.
    void Choose(QComboBox* zones, std::string_view text) {
        const int index = zones->findText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
        ASSERT_GE(index, 0) << text;
        zones->setCurrentIndex(index);
        page->ChooseZone(zones == page->LocalZones(), index);
    }

    // Reads the fake unit's bytes for the field found by path and copies the first record.size()
    // of them into a ZoneRecord. The path must be known to FindField, and the unit must hold at
    // least a full record's bytes.
    ZoneRecord UnitRecord(const char* path) {
        const std::vector<uint8_t> bytes = rig.UnitBytes(*FindField(path));
        ZoneRecord record{};
        std::copy_n(bytes.begin(), record.size(), record.begin());
        return record;
    }

    PageRig rig;
    CCfgRealtime* page = nullptr;
};

// Unit spec with m_Realtime.f1.b set to 1, which sets the bit 0 that the enable checkbox is bound
// to, so the zone controls start enabled.
sim::UnitSpec RealtimeOn() {
    sim::UnitSpec unitSpec;
    unitSpec.setup.push_back(SetupField("m_Realtime.f1.b", "1"));
    return unitSpec;
}

// The expected record is what BuildZoneRecord produces for 4 over a zeroed record whose byte 2 is
// preset. It is compared with the unit as a whole, and the single config write shows all its
// fields went in one request.
TEST_P(RealtimePage, NamedZoneGoesAsOneBlock) {
    Open(RealtimeOn());
    Choose(page->ReferenceZones(), "CET/CEST: Central European Time");
    ZoneRecord expected{};
    expected[2] = 1;
    ASSERT_TRUE(BuildZoneRecord(4, expected));
    EXPECT_EQ(UnitRecord("m_Realtime.timezone.reference"), expected);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    // The daylight-saving controls follow the record's rule bit.
    EXPECT_TRUE(page->BoundWidget("m_Realtime.timezone.reference.dstStart.f1.b", Bits(0, 2))->isEnabled());

    // The second local zone, chosen with the selector.
    auto* selector = qobject_cast<QComboBox*>(page->BoundWidget("loc"));
    ASSERT_NE(selector, nullptr);
    // Index 1 of the selector makes local[1] the record the local controls edit. Clearing the
    // requests afterwards keeps the write count below to the Japan choice alone.
    selector->setCurrentIndex(1);
    rig.unit->ClearRequests();
    Choose(page->LocalZones(), "Japan");
    ZoneRecord japan{};
    japan[2] = 1;
    ASSERT_TRUE(BuildZoneRecord(32, japan));
    EXPECT_EQ(UnitRecord("m_Realtime.timezone.local[1]"), japan);
    EXPECT_EQ(rig.ConfigWriteCount(), 1u);
    // The [loc] path resolves through the selector, so this checks the daylight-saving controls of
    // local[1]. With the Japan record they must be disabled.
    EXPECT_FALSE(page->BoundWidget("m_Realtime.timezone.local[loc].dstStart.f1.b", Bits(0, 2))->isEnabled());
}

// Picking a list heading after a real zone still writes a record, and that record must match no
// zone. Otherwise the list could show the earlier zone as chosen.
TEST_P(RealtimePage, AHeadingWritesARecordNoZoneMatches) {
    Open(RealtimeOn());
    Choose(page->ReferenceZones(), "CET/CEST: Central European Time");
    Choose(page->ReferenceZones(), "---- Europe ----");
    EXPECT_EQ(MatchZone(UnitRecord("m_Realtime.timezone.reference")), -1);
}

// Each spin box value is written into the low five bits of the offset byte, checked with the 0x1F
// mask. The list is then matched again against the edited record.
TEST_P(RealtimePage, FieldEditsMatchTheListAgain) {
    Open(RealtimeOn());
    Choose(page->ReferenceZones(), "UTC");
    auto* hours =
        qobject_cast<QSpinBox*>(page->BoundWidget("m_Realtime.timezone.reference.offsetFromUtc.f2.b", Bits(0, 4)));
    ASSERT_NE(hours, nullptr);
    // The first rule of an offset wins.
    const std::pair<int, const char*> steps[] = {{3, "MSK: Moscow"}, {8, "China"}, {9, "Japan"}};
    // For each offset the list must move to the given zone, and the unit's byte must hold exactly
    // that offset.
    for (const auto& [offset, zone] : steps) {
        hours->setValue(offset);
        EXPECT_EQ(page->ReferenceZones()->currentText().toStdString(), zone);
        EXPECT_EQ(rig.UnitByte("m_Realtime.timezone.reference.offsetFromUtc.f2.b") & 0x1F, offset);
    }
    // An offset no zone has keeps the list where it was.
    hours->setValue(23);
    EXPECT_EQ(page->ReferenceZones()->currentText().toStdString(), "Japan");
}

// The default spec leaves the enable bit clear. Zone list and offset field stay disabled until the
// checkbox is clicked, and the click must enable both at once.
TEST_P(RealtimePage, ZonesRestWhileTheClockIsOff) {
    Open();  // m_Realtime.f1.b bit 0 clear, firmware 3.17
    EXPECT_FALSE(page->ReferenceZones()->isEnabled());
    EXPECT_FALSE(page->BoundWidget("m_Realtime.timezone.reference.offsetFromUtc.f2.b", Bits(0, 4))->isEnabled());
    auto* enable = qobject_cast<QCheckBox*>(page->BoundWidget("m_Realtime.f1.b", Bit(0)));
    ASSERT_NE(enable, nullptr);
    enable->click();
    EXPECT_TRUE(page->ReferenceZones()->isEnabled());
    EXPECT_TRUE(page->BoundWidget("m_Realtime.timezone.reference.offsetFromUtc.f2.b", Bits(0, 4))->isEnabled());
}

TEST_P(RealtimePage, SetClockSendsThePcsTimeAtTheStartOfTheNextSecond) {
    Open();
    // 2026-03-29 01:59:59.500 UTC: the page waits out the minute's last second first.
    const int64_t start = 1774749599500;
    rig.clock.SetUtcMs(start);
    rig.ui.QueueAnswer(MessageResult::Ok);
    // The queued Ok answers the confirmation. Two messages are shown, the confirmation and then
    // the result.
    page->SetClock();
    const auto shown = rig.ui.Messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Click 'OK' to set the display clock.");
    EXPECT_EQ(shown[0].buttons, MessageButtons::OkCancel);
    if (rig.IsUsb()) {
        // The array holds day, month, year, hour, minute and second, in the order the result
        // message shows them.
        EXPECT_EQ(rig.unit->State().utc, (std::array<int, 6>{29, 3, 2026, 2, 0, 1}));
        EXPECT_EQ(shown[1].text, "Clock set to:\n\n29.03.2026\n02:00:01 UTC");
        EXPECT_EQ(shown[1].icon, MessageIcon::Information);
        // Sent at .960 of 02:00:00, the command's second just ahead.
        EXPECT_GE(rig.clock.UtcMs(), start + 1460);
        EXPECT_LT(rig.clock.UtcMs(), start + 1500);
    } else {
        // Over Lan the command fails. The warning carries the device's error text, and the unit's
        // time stays all zero.
        EXPECT_EQ(shown[1].text, "Can't send command 'DoSetUtc(D,M,Y,h,m,s)':\n" + rig.Device().Error());
        EXPECT_EQ(shown[1].icon, MessageIcon::Warning);
        EXPECT_EQ(rig.unit->State().utc, (std::array<int, 6>{}));
    }
}

TEST_P(RealtimePage, SetClockCancelledSendsNothing) {
    Open();
    // Cancel stops after the confirmation: one message, and no time sent.
    rig.ui.QueueAnswer(MessageResult::Cancel);
    page->SetClock();
    EXPECT_EQ(rig.ui.Messages().size(), 1u);
    EXPECT_EQ(rig.unit->State().utc, (std::array<int, 6>{}));
}

// The unit takes "DoSetUtc" over USB only: over Ethernet the button is there but off, and
// says why.
TEST_P(RealtimePage, SetClockNeedsAUsbConnection) {
    // The button is visible on both links but enabled only over USB. The tooltip is empty there
    // and kSetClockNeedsUsbTip over Lan.
    Open();
    QPushButton* button = page->SetClockButton();
    EXPECT_TRUE(button->isVisibleTo(page));
    EXPECT_EQ(button->isEnabled(), rig.IsUsb());
    EXPECT_EQ(button->toolTip().toStdString(), rig.IsUsb() ? "" : kSetClockNeedsUsbTip);
}

// Names each instance with ViaName, so a failure shows which link it ran over.
INSTANTIATE_TEST_SUITE_P(Links, RealtimePage, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

// Each case gets its own rig over USB, so no unit state carries from one case to the next. Sources
// "4" and "5" must hide Set Clock, and firmware 0x0113 must hide and disable the enable checkbox.
TEST(RealtimePageRules, SetClockHiddenForNtpAndKsbAndEnableHiddenForOldFirmware) {
    struct Case {
        const char* source;
        uint16_t firmware;
        bool setClock;
        bool enable;
    };
    const Case cases[] = {
        {"1", 0x0311, true, true}, {"4", 0x0311, false, true}, {"5", 0x0311, false, true}, {"7", 0x0113, true, false}};
    for (const Case& c : cases) {
        PageRig rig(Via::Usb);
        sim::UnitSpec unitSpec;
        unitSpec.firmware = c.firmware;
        unitSpec.setup.push_back(SetupField("m_System.timeSource", c.source));
        ASSERT_TRUE(rig.StartAndConnect(unitSpec));
        auto* page = rig.Show<CCfgRealtime>("CCfgRealtime");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->SetClockButton()->isVisibleTo(page), c.setClock) << c.source;
        QWidget* enable = page->BoundWidget("m_Realtime.f1.b", Bit(0));
        EXPECT_EQ(enable->isVisibleTo(page), c.enable) << c.firmware;
        EXPECT_EQ(enable->isEnabled(), c.enable) << c.firmware;
        // Firmware that cannot switch its clock off keeps its zones usable.
        EXPECT_TRUE(page->ReferenceZones()->isEnabled() || c.enable);
    }
}

}  // namespace
}  // namespace zbrv::testing
