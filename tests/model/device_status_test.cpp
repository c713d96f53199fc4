// The Status image read from simulated units: the offset table, sections cut to their
// capacity and completed with zeros, sections a unit lacks, and the whole-record read
// over Ethernet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device_sim_fixture.h"
#include "model/default_record.h"
#include "model/record_bytes.h"
#include "model/status_image.h"
#include "sim/layouts.h"

namespace zbrv {
namespace {

using testing::SimUnitRig;
using testing::Via;

constexpr StatusSection kReadable[] = {StatusSection::Display, StatusSection::System,   StatusSection::Hands,
                                       StatusSection::HandPos, StatusSection::Ethernet, StatusSection::Dcfr};

// The unit's section as the image must hold it: its bytes up to the capacity, then zeros;
// all zeros when the unit has no such section. Over Ethernet the whole record is mapped
// onto the default record, whose sections stay where the unit's table ends early.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& record, StatusSection s, Via via) {
    const SectionLayout& l = Layout(s);
    std::vector<uint8_t> expected(l.capacity, 0);
    const std::size_t tableEnd = kStatusTableSizeOffset + record[kStatusTableSizeOffset];
    if (l.entryOffset + 2u > tableEnd) {
        if (via == Via::Lan)
            expected.assign(DefaultStatusRecord().begin() + l.imageOffset,
                            DefaultStatusRecord().begin() + l.imageOffset + l.capacity);
        return expected;
    }
    const uint16_t address = le::Get16(record.data() + l.entryOffset);
    if (address == 0) return expected;
    const std::size_t n = std::min<std::size_t>(record[address], l.capacity);
    std::copy_n(record.begin() + address + 1, n - 1, expected.begin() + 1);
    return expected;
}

std::vector<uint8_t> Actual(const StatusImage& status, StatusSection s) {
    const SectionLayout& l = Layout(s);
    std::vector<uint8_t> bytes(status.Bytes().begin() + l.imageOffset,
                               status.Bytes().begin() + l.imageOffset + l.capacity);
    return bytes;
}

// Old units keep a status record shorter than the 50 bytes of the table read; over USB the
// read still succeeds because their status memory goes on behind the record. A LAN unit
// sends its record alone, and one that short cannot be mapped: LAN units of the old
// layout publish a longer one.
sim::UnitSpec SpecOf(const char* preset, Via via = Via::Usb) {
    sim::UnitSpec unitSpec;
    unitSpec.preset = preset;
    sim::LayoutPreset layouts;
    EXPECT_TRUE(sim::FindPreset(preset, layouts));
    if (via == Via::Lan && layouts.status.recordSize < 64) {
        unitSpec.statusLayout = layouts.status;
        unitSpec.statusLayout->recordSize = 64;
    }
    return unitSpec;
}

struct StatusCase {
    Via via;
    const char* preset;
};

class StatusReads : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusReads, EverySectionMatchesTheUnitsRecord) {
    SimUnitRig rig(GetParam().via);
    ASSERT_TRUE(rig.StartAndConnect(SpecOf(GetParam().preset, GetParam().via))) << rig.device.Error();
    StatusImage status;
    ASSERT_TRUE(status.Open(rig.device)) << status.Error();
    const std::vector<uint8_t> record = rig.unit->StatusRecord();
    for (StatusSection s : kReadable) {
        ASSERT_TRUE(status.ReadSection(s, true)) << Layout(s).name << ": " << status.Error();
        std::vector<uint8_t> actual = Actual(status, s);
        std::vector<uint8_t> expected = Expected(record, s, GetParam().via);
        actual[0] = expected[0] = 0;  // size bytes: the LAN mapping keeps the unit's
        EXPECT_EQ(actual, expected) << Layout(s).name;
    }
    EXPECT_TRUE(rig.ui.Messages().empty());
}

std::string StatusCaseName(const ::testing::TestParamInfo<StatusCase>& info) {
    return std::string(testing::ViaName(info.param.via)) + "_" + info.param.preset;
}

INSTANTIATE_TEST_SUITE_P(Presets, StatusReads,
                         ::testing::Values(StatusCase{Via::Usb, "current"}, StatusCase{Via::Usb, "moved"},
                                           StatusCase{Via::Usb, "old"}, StatusCase{Via::Lan, "moved"},
                                           StatusCase{Via::Lan, "old"}),
                         StatusCaseName);

TEST(StatusImageUsb, ShortTableLeavesOnlyHeadTailAndSystem) {
    SimUnitRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect(SpecOf("old")));
    StatusImage status;
    ASSERT_TRUE(status.Open(rig.device));
    EXPECT_NE(SectionAddress(status.Bytes(), StatusSection::System), 0);
    for (StatusSection s : {StatusSection::Display, StatusSection::Hands, StatusSection::HandPos})
        EXPECT_EQ(SectionAddress(status.Bytes(), s), 0) << Layout(s).name;
    status.Bytes()[Layout(StatusSection::HandPos).imageOffset + 5] = 0x99;
    ASSERT_TRUE(status.ReadSection(StatusSection::HandPos, true));
    EXPECT_EQ(Actual(status, StatusSection::HandPos), std::vector<uint8_t>(157, 0));
}

TEST(StatusImageUsb, OpenWithoutAnIdentifiedUnitSendsNothing) {
    SimUnitRig rig(Via::Usb);
    ASSERT_TRUE(rig.Start({}));
    rig.unit->ClearRequests();
    StatusImage status;
    EXPECT_FALSE(status.Open(rig.device));
    EXPECT_FALSE(status.IsOpen());
    EXPECT_TRUE(rig.unit->Requests().empty());
}

TEST(StatusImageUsb, LostAnswerIsReportedWhenMessagesAreAsked) {
    SimUnitRig rig(Via::Usb);
    ASSERT_TRUE(rig.StartAndConnect({}));
    StatusImage status;
    ASSERT_TRUE(status.Open(rig.device));
    sim::Faults faults;
    faults.dropAll = true;
    rig.unit->SetFaults(faults);
    status.Bytes()[Layout(StatusSection::Dcfr).imageOffset] = 0;
    EXPECT_FALSE(status.ReadSection(StatusSection::Dcfr, false));
    EXPECT_TRUE(rig.ui.Messages().empty());
    EXPECT_FALSE(status.ReadSection(StatusSection::Dcfr, true));
    const auto messages = rig.ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Can't read parameter *this.m_Dcfr.size:\nTimeout error");
}

}  // namespace
}  // namespace zbrv
