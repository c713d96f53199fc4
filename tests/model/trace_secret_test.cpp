// The unit's password code travels inside records and field writes; the frame trace must
// never show it, on either link.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_sim_fixture.h"
#include "link/device_info.h"
#include "model/field_write.h"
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

INSTANTIATE_TEST_SUITE_P(Links, TraceSecrets, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& tested) { return ViaName(tested.param); });

}  // namespace
}  // namespace zbrv::testing
