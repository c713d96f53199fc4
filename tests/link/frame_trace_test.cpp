// The frame trace over both links against the simulator: the program's frames in the order
// they passed, each answer after its request, the password code masked, nothing of the
// simulated unit's own side.
#include <gtest/gtest.h>

#include "link/command_protocol.h"
#include "link/datagram.h"
#include "link/device_info.h"
#include "link/flash_commands.h"
#include "link/parameter_access.h"
#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "model/default_record.h"
#include "platform/clock.h"
#include "platform/frame_trace.h"
#include "platform/ui_hooks.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace zbrv {
namespace {

using platform::TracedFrame;
using platform::TraceDirection;
using platform::TraceLink;

// Keeps every traced frame in order so the tests can inspect direction, link, unit and bytes.
class RecordingSink final : public platform::FrameTraceSink {
public:
    void Record(const TracedFrame& frame) override { frames.push_back(frame); }
    void Flush() override {}
    std::vector<TracedFrame> frames;
};

// The unit's MAC and firmware are fixed so traces show the same unit each run.
sim::UnitSpec Spec(sim::Link link, const char* preset) {
    sim::UnitSpec unitSpec;
    unitSpec.label = "trace";
    unitSpec.link = link;
    unitSpec.preset = preset;
    unitSpec.mac = {0x00, 0x20, 0x4A, 0x10, 0x20, 0x31};
    unitSpec.firmware = 0x0312;
    return unitSpec;
}

// Every request is followed by its one answer, all on `link` with `unit`.
void ExpectRequestAnswerPairs(const std::vector<TracedFrame>& frames, TraceLink link, const std::string& unit,
                              size_t exchanges) {
    // Callers pass half the frame count, so this check also requires an even number of frames,
    // with no request left unanswered.
    ASSERT_EQ(frames.size(), 2 * exchanges);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Even positions must be requests going out and odd positions their answers coming in.
        EXPECT_EQ(frames[i].direction, i % 2 == 0 ? TraceDirection::Out : TraceDirection::In) << i;
        EXPECT_EQ(frames[i].link, link) << i;
        EXPECT_EQ(frames[i].unit, unit) << i;
    }
}

TEST(FrameTraceLinks, UsbReportsInOrder) {
    platform::FakeClock clock;
    // The fake clock and scripted UI hooks are installed for the length of the test through their
    // scoped holders.
    platform::ScopedClock scopedClock{clock};
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    sim::SimHidBackend backend;
    auto unit = std::make_shared<sim::Unit>(Spec(sim::Link::Usb, "current"));
    backend.AddUnit(unit);
    HidPort port{&backend};
    HidProtocol protocol{&port};
    ASSERT_EQ(port.Enumerate(), 1);
    ASSERT_TRUE(port.Open(0));

    RecordingSink sink;
    std::array<uint8_t, kHidReportSize> lastSent{};
    {
        // Only traffic inside this scope is recorded; the trace ends when trace is destroyed.
        platform::ScopedFrameTrace trace(sink);
        uint16_t version = 0;
        ASSERT_TRUE(GetFirmwareVersion(protocol, version)) << protocol.Error();
        std::vector<uint8_t> table(53);
        ASSERT_TRUE(GetRange(protocol, table.data(), 0, 53, 4)) << protocol.Error();
        // Copied while tracing is still on, so it is the report of the last traced request.
        lastSent = port.OutgoingReport();
    }
    uint16_t version = 0;
    // This exchange comes after the scope ends and must add no frames to the sink.
    ASSERT_TRUE(GetFirmwareVersion(protocol, version));  // not traced any more

    ASSERT_GE(sink.frames.size(), 2u);
    // On USB the unit is named by the path the port enumerated, and each frame is one full report.
    ExpectRequestAnswerPairs(sink.frames, TraceLink::Usb, port.Paths()[0], sink.frames.size() / 2);
    for (const TracedFrame& frame : sink.frames) EXPECT_EQ(frame.bytes.size(), kHidReportSize);
    // The last report sent is what the port wrote.
    const TracedFrame& lastOut = sink.frames[sink.frames.size() - 2];
    // The second-to-last frame is the last request, since the last frame is its answer.
    EXPECT_TRUE(std::equal(lastOut.bytes.begin(), lastOut.bytes.end(), lastSent.begin()));
}

TEST(FrameTraceLinks, UdpDatagramsInOrderWithThePasswordCodeMasked) {
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    sim::UdpUnitServer server;
    auto unit = std::make_shared<sim::Unit>(Spec(sim::Link::Lan, "moved"));
    server.AddUnit(unit);
    sim::UdpServerOptions options;
    options.port = 0;
    ASSERT_TRUE(server.Start(options)) << server.Error();
    DeviceInfo info;
    // On UDP the record is reached through hostText, and the simulated unit's MAC is planted in
    // the header's sender field.
    info.hostText = server.HostText(0);
    const MacAddress mac = unit->Mac();
    std::copy(mac.begin(), mac.end(), info.header.begin() + kSenderMacAt);
    UdpChannel channel;
    channel.timeoutMs = 300;

    constexpr uint32_t kCode = 0x8badf00d;
    const uint32_t previousCode = GlobalPasswordCode();
    // A nonzero code is set so masking can be seen; the previous code is restored after the traced
    // block.
    SetGlobalPasswordCode(kCode);
    RecordingSink sink;
    {
        platform::ScopedFrameTrace trace(sink);
        EthernetCommandPort port(info);
        uint16_t version = 0;
        EXPECT_TRUE(GetFirmwareVersion(port, version)) << port.Error();
        std::vector<uint8_t> setup(kSetupImageSize, 0);
        // Reading the setup record runs over the UDP channel, after the firmware query that went
        // through the command port.
        EXPECT_TRUE(ReadWholeRecord(channel, info, DefaultSetupRecord(), setup)) << channel.Error();
    }
    SetGlobalPasswordCode(previousCode);
    server.Stop();

    ASSERT_GE(sink.frames.size(), 4u);
    ExpectRequestAnswerPairs(sink.frames, TraceLink::Udp, server.HostText(0), sink.frames.size() / 2);
    // The first exchange is the firmware query in a command datagram; the third frame starts the
    // record transfer.
    EXPECT_EQ(PacketTypeOf(sink.frames[0].bytes.data()), kPacketCommand);
    EXPECT_EQ(PacketTypeOf(sink.frames[2].bytes.data()), kPacketRecord);
    for (const TracedFrame& frame : sink.frames) {
        ASSERT_GT(frame.bytes.size(), kDatagramHeaderSize);
        EXPECT_EQ(PasswordCodeOf(frame.bytes.data()), 0u);
        // Every frame is longer than the header, its recorded code reads 0, and only the four code
        // bytes are marked hidden.
        for (size_t at = 0; at < frame.bytes.size(); ++at)
            EXPECT_EQ(frame.hidden[at], at >= kPasswordCodeAt && at < kPasswordCodeAt + 4) << at;
        // "0d f0 ad 8b" is kCode written low byte first; the printed line must not show it.
        EXPECT_EQ(platform::TraceLine(frame).find("0d f0 ad 8b"), std::string::npos);
    }
}

}  // namespace
}  // namespace zbrv
