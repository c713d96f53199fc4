// The frame trace: which bytes it masks, the line it writes, and the file that holds it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/frame_trace.h"

namespace zbrv::platform {
namespace {

// Builds a frame of kTracedTextAt bytes of 0x11, puts the packet type at kTracedPacketTypeAt and
// appends the text. The text therefore starts at kTracedTextAt.
std::vector<uint8_t> Datagram(uint8_t type, const std::string& text = {}) {
    std::vector<uint8_t> bytes(kTracedTextAt, 0x11);
    bytes[kTracedPacketTypeAt] = type;
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The indices of the masked bytes.
std::vector<size_t> Masked(TraceLink link, const std::vector<uint8_t>& frame) {
    // Collects the indices that SecretBytes flags as secret.
    const std::vector<bool> hidden = SecretBytes(link, frame);
    std::vector<size_t> at;
    for (size_t i = 0; i < hidden.size(); ++i)
        if (hidden[i]) at.push_back(i);
    return at;
}

// Half-open range: first is included and end is not; Range(18, 22) is 18 to 21.
std::vector<size_t> Range(size_t first, size_t end) {
    std::vector<size_t> at;
    for (size_t i = first; i < end; ++i) at.push_back(i);
    return at;
}

// Over UDP bytes 18 to 21 are always masked. "Password:" texts in type 1 add their value (31 to
// 38, after nine prefix characters from 22), and "E;" texts add bytes 24 to 29. Other types and
// texts add nothing, a cut frame masks only the bytes it has, and USB masks nothing.
TEST(FrameTraceMask, PasswordCodeAndPasswordTextsOnly) {
    const std::vector<size_t> code = Range(18, 22);
    auto codeAnd = [&](size_t first, size_t end) {
        std::vector<size_t> at = code;
        for (size_t i : Range(first, end)) at.push_back(i);
        return at;
    };
    struct Case {
        const char* what;
        TraceLink link;
        std::vector<uint8_t> frame;
        std::vector<size_t> masked;
    } const cases[] = {
        {"command datagram", TraceLink::Udp,
         Datagram(10, std::string("\0"
                                  "Fxyz",
                                  5)),
         code},
        {"password text", TraceLink::Udp, Datagram(1, "Password:5C3E91A7"), codeAnd(31, 39)},
        {"scrambled text", TraceLink::Udp, Datagram(1, "E;qwerty"), codeAnd(24, 30)},
        {"group text", TraceLink::Udp, Datagram(1, "Group:3"), code},
        {"password text of another type", TraceLink::Udp, Datagram(0, "Password:1"), code},
        {"cut in the password code", TraceLink::Udp, std::vector<uint8_t>(20, 1), Range(18, 20)},
        {"HID report", TraceLink::Usb, Datagram(1, "Password:5C3E91A7"), {}},
    };
    // Each failure is tagged with its case name.
    for (const Case& c : cases) EXPECT_EQ(Masked(c.link, c.frame), c.masked) << c.what;
}

// The traced copy has its password code zeroed and printed as asterisks. The line gives a UTC time
// with milliseconds, the direction (with "in" padded to the width of "out"), the link, the unit,
// the length (24 = 22 + 2) and hex bytes.
TEST(FrameTraceLine, TimeDirectionLinkUnitLengthAndHex) {
    std::vector<uint8_t> frame = Datagram(10, std::string("\0\xAB", 2));
    frame[kTracedPasswordCodeAt] = 0x78;
    const auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'781'328'601'042));
    const TracedFrame traced = MakeTracedFrame(TraceLink::Udp, TraceDirection::Out, "127.0.0.2:8051", frame, time);
    EXPECT_EQ(traced.bytes[kTracedPasswordCodeAt], 0);
    EXPECT_EQ(TraceLine(traced),
              "2026-06-13T05:30:01.042Z out udp 127.0.0.2:8051 24 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 "
              "11 11 0a ** ** ** ** 00 ab\n");
    // A two-byte USB frame is printed unmasked.
    const TracedFrame in = MakeTracedFrame(TraceLink::Usb, TraceDirection::In, "sim:usb:0", {frame.data(), 2}, time);
    EXPECT_EQ(TraceLine(in), "2026-06-13T05:30:01.042Z in  usb sim:usb:0 2 11 11\n");
}

// Keeps a copy of each recorded frame and counts Flush calls, so a test can check both.
class RecordingSink final : public FrameTraceSink {
public:
    void Record(const TracedFrame& frame) override { frames.push_back(frame); }
    void Flush() override { ++flushes; }
    std::vector<TracedFrame> frames;
    int flushes = 0;
};

// Frames sent while no trace is on are dropped. The scope switches tracing on, and leaving it
// switches tracing off and flushes the sink exactly once.
TEST(FrameTraceSwitch, OffByDefaultAndFlushedWhenSwitchedOff) {
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_FALSE(FrameTraceOn());
    RecordingSink sink;
    TraceFrame(TraceLink::Usb, TraceDirection::Out, "a", bytes, sizeof bytes);
    {
        ScopedFrameTrace on(sink);
        EXPECT_TRUE(FrameTraceOn());
        TraceFrame(TraceLink::Usb, TraceDirection::Out, "a", bytes, sizeof bytes);
        TraceFrame(TraceLink::Udp, TraceDirection::In, "b", bytes, 2);
    }
    EXPECT_FALSE(FrameTraceOn());
    TraceFrame(TraceLink::Usb, TraceDirection::Out, "a", bytes, sizeof bytes);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0].unit, "a");
    EXPECT_EQ(sink.frames[1].direction, TraceDirection::In);
    EXPECT_EQ(sink.frames[1].bytes.size(), 2u);
    EXPECT_EQ(sink.flushes, 1);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file starts with a header line, and frames stay in memory until StopFileTrace. A second
// start appends, so the first session's lines remain. A path that cannot be opened fails with the
// path in the error and leaves tracing off.
TEST(FrameTraceFile, BufferedUntilStoppedAndAppended) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zbrv-trace-" + std::to_string(::getpid()) + ".txt")).string();
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(StartFileTrace(path, error)) << error;
    const uint8_t bytes[] = {0xC0, 0xDE};
    TraceFrame(TraceLink::Usb, TraceDirection::Out, "unit", bytes, sizeof bytes);
    TraceFrame(TraceLink::Usb, TraceDirection::In, "unit", bytes, 1);
    // Frames within a second of the last write wait in memory.
    EXPECT_EQ(FileText(path).find("usb unit"), std::string::npos);
    StopFileTrace();
    EXPECT_FALSE(FrameTraceOn());
    std::string text = FileText(path);
    EXPECT_EQ(text.rfind("# time direction link unit length bytes", 0), 0u) << text;
    EXPECT_NE(text.find(" out usb unit 2 c0 de\n"), std::string::npos) << text;
    EXPECT_LT(text.find(" out usb unit 2 c0 de\n"), text.find(" in  usb unit 1 c0\n")) << text;

    ASSERT_TRUE(StartFileTrace(path, error)) << error;
    TraceFrame(TraceLink::Usb, TraceDirection::Out, "again", bytes, 1);
    StopFileTrace();
    text = FileText(path);
    EXPECT_NE(text.find(" in  usb unit 1 c0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" out usb again 1 c0\n"), std::string::npos) << text;
    std::filesystem::remove(path);

    EXPECT_FALSE(StartFileTrace("/nonexistent-folder/trace.txt", error));
    EXPECT_NE(error.find("/nonexistent-folder/trace.txt"), std::string::npos);
    EXPECT_FALSE(FrameTraceOn());
}

// The last frames before a hang are in the file a second later, with no frame after them.
TEST(FrameTraceFile, WrittenWithinASecondWithoutAnotherFrame) {
    // Polls every 50 ms for up to five seconds until the frame's line appears. The file must show
    // it within 2.5 s, although no later frame or stop prompts the write.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zbrv-trace-due-" + std::to_string(::getpid()) + ".txt")).string();
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(StartFileTrace(path, error)) << error;
    const uint8_t bytes[] = {0xC0, 0xDE};
    // One frame right after the file was written, so that no "a second since the last
    // write" rule can carry it; then silence.
    TraceFrame(TraceLink::Usb, TraceDirection::Out, "hang", bytes, sizeof bytes);
    const auto start = std::chrono::steady_clock::now();
    while (FileText(path).find(" out usb hang 2 c0 de\n") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(FileText(path).find(" out usb hang 2 c0 de\n"), std::string::npos);
    // A second after the frame, with room for a busy machine.
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    StopFileTrace();
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace zbrv::platform
