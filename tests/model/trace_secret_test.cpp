// The unit's password code travels inside records and field writes; the frame trace must
// never show it, on either link.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_sim_fixture.h"
#include "link/datagram.h"
#include "link/device_info.h"
#include "model/field_write.h"
#include "model/record_bytes.h"
#include "platform/frame_trace.h"

namespace zbrv::testing {
namespace {

class RecordingSink final : public platform::FrameTraceSink {
public:
    void Record(const platform::TracedFrame& frame) override { frames.push_back(frame); }
    void Flush() override {}
    std::vector<platform::TracedFrame> frames;
};

bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& run) {
    return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

class TraceSecrets : public ::testing::TestWithParam<Via> {};

TEST_P(TraceSecrets, PasswordCodeNeverReachesTheTrace) {
    SimUnitRig rig(GetParam());
    sim::UnitSpec unitSpec;
    if (!rig.IsUsb()) unitSpec.preset = "moved";
    ASSERT_TRUE(rig.Start(unitSpec));
    constexpr size_t kSystemEntry = 2;
    const std::vector<uint8_t> stored = {0xEF, 0xBE, 0xAD, 0xDE};
    ASSERT_TRUE(rig.unit->SetConfigBytes(kSystemEntry, 20, stored));

    // A LAN unit with a code in m_System takes only requests that carry it.
    const uint32_t previousCode = GlobalPasswordCode();
    SetGlobalPasswordCode(0xDEADBEEFu);
    RecordingSink sink;
    {
        platform::ScopedFrameTrace trace(sink);
        ASSERT_TRUE(rig.device.Connect()) << rig.device.Error();
        ASSERT_TRUE(rig.device.ReadSection(SetupSection::System, false)) << rig.device.Error();
        EXPECT_EQ(ReadNumber(rig.device.Setup(), *FindField("m_System.password")), 0xDEADBEEFu);
        EXPECT_EQ(WriteFieldBits(rig.device, *FindField("m_System.password"), kWholeField, 0x11223344u),
                  WriteOutcome::Written);
        SetGlobalPasswordCode(0x11223344u);
        // Other traffic keeps its bytes.
        ASSERT_TRUE(rig.device.ReadSection(SetupSection::Display, false)) << rig.device.Error();
    }
    SetGlobalPasswordCode(previousCode);
    EXPECT_EQ(zbrv::test::UnitFieldBytes(*rig.unit, *FindField("m_System.password")),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    ASSERT_FALSE(sink.frames.empty());
    size_t open = 0;
    for (const platform::TracedFrame& frame : sink.frames) {
        EXPECT_FALSE(Contains(frame.bytes, stored)) << platform::TraceLine(frame);
        EXPECT_FALSE(Contains(frame.bytes, {0x44, 0x33, 0x22, 0x11})) << platform::TraceLine(frame);
        if (std::none_of(frame.hidden.begin() + 24, frame.hidden.end(), [](bool hidden) { return hidden; })) ++open;
    }
    EXPECT_GT(open, 0u);  // frames without the code are traced in full
}

// A configuration trace stays readable: of a record, a section read or a write, only the
// code's own bytes are masked.
TEST_P(TraceSecrets, MasksOnlyTheCodeBytes) {
    SimUnitRig rig(GetParam());
    sim::UnitSpec unitSpec;
    if (!rig.IsUsb()) unitSpec.preset = "moved";
    ASSERT_TRUE(rig.Start(unitSpec));
    constexpr size_t kSystemEntry = 2;
    ASSERT_TRUE(rig.unit->SetConfigBytes(kSystemEntry, 20, {0xEF, 0xBE, 0xAD, 0xDE}));
    const uint32_t previousCode = GlobalPasswordCode();
    SetGlobalPasswordCode(0xDEADBEEFu);
    RecordingSink sink;
    std::vector<uint8_t> record;
    {
        platform::ScopedFrameTrace trace(sink);
        ASSERT_TRUE(rig.device.Connect()) << rig.device.Error();
        ASSERT_TRUE(rig.device.ReadSection(SetupSection::System, false)) << rig.device.Error();
        ASSERT_TRUE(rig.device.ReadUnitRecord(record)) << rig.device.Error();
        EXPECT_EQ(WriteFieldBits(rig.device, *FindField("m_System.password"), kWholeField, 0x11223344u),
                  WriteOutcome::Written);
    }
    SetGlobalPasswordCode(previousCode);
    // The record as every read above got it, before the new code was written.
    const std::vector<uint8_t>& unitRecord = record;
    const size_t code = le::Get16(unitRecord.data() + 11) + 20;
    ASSERT_EQ(le::Get32(unitRecord.data() + code), 0xDEADBEEFu);
    const size_t payload = rig.IsUsb() ? 0 : kDatagramHeaderSize;
    size_t maskedFrames = 0;
    size_t recordAnswers = 0;
    for (const platform::TracedFrame& frame : sink.frames) {
        const size_t masked = static_cast<size_t>(std::count(frame.hidden.begin() + payload, frame.hidden.end(), true));
        EXPECT_LE(masked, 4u) << platform::TraceLine(frame);
        if (masked != 0) ++maskedFrames;
        // A LAN record answer shows the whole record but the code.
        if (!rig.IsUsb() && frame.direction == platform::TraceDirection::In &&
            frame.bytes.size() == kPayloadDataAt + unitRecord.size()) {
            ++recordAnswers;
            for (size_t at = 0; at < unitRecord.size(); ++at) {
                const bool isCode = at >= code && at < code + 4;
                EXPECT_EQ(frame.hidden[kPayloadDataAt + at], isCode) << at;
                if (!isCode) {
                    EXPECT_EQ(frame.bytes[kPayloadDataAt + at], unitRecord[at]) << at;
                }
            }
        }
    }
    EXPECT_GE(maskedFrames, 3u);  // the section read, the record and the write
    if (!rig.IsUsb()) {
        EXPECT_GE(recordAnswers, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TraceSecrets, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
