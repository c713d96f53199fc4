// The frame trace that support asks for when a unit misbehaves: every HID report and UDP
// datagram in and out, with time, direction, link, unit address, length and bytes. Off
// until a front end switches it on; the secrets that travel in frames never reach it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zbrv::platform {

enum class TraceLink : uint8_t { Usb, Udp };
enum class TraceDirection : uint8_t { In, Out };

// Where the secrets of a datagram lie. Every datagram carries the password code in its
// header; a text command ("Password:5C3E91A7", or any text sent scrambled) carries the
// password itself in its text.
inline constexpr size_t kTracedPacketTypeAt = 17;
inline constexpr size_t kTracedPasswordCodeAt = 18;
inline constexpr size_t kTracedPasswordCodeSize = 4;
inline constexpr size_t kTracedTextAt = 22;
inline constexpr uint8_t kTracedTextPacket = 1;
inline constexpr std::string_view kTracedPasswordCommand = "Password:";
inline constexpr std::string_view kTracedScrambledCommand = "E;";
static_assert(kTracedPasswordCodeAt == kTracedPacketTypeAt + 1);
static_assert(kTracedTextAt == kTracedPasswordCodeAt + kTracedPasswordCodeSize);

// One frame as the trace keeps it: the secret bytes are zero in `bytes` and flagged in
// `hidden`.
struct TracedFrame {
    std::chrono::system_clock::time_point time;
    TraceLink link = TraceLink::Udp;
    TraceDirection direction = TraceDirection::Out;
    std::string unit;  // the HID device path, or "a.b.c.d:port" of the other side
    std::vector<uint8_t> bytes;
    std::vector<bool> hidden;
};

// Which bytes of a frame are secret (same length as the frame).
std::vector<bool> SecretBytes(TraceLink link, std::span<const uint8_t> frame);
// The frame with its secrets masked.
TracedFrame MakeTracedFrame(TraceLink link, TraceDirection direction, std::string_view unit,
                            std::span<const uint8_t> frame, std::chrono::system_clock::time_point time);
// "2026-12-13T05:30:01.123Z out udp 127.0.0.2:8051 23 16 00 02 ... ** ** ** ** 0a": UTC time,
// direction, link, unit, length, the bytes in hex ("**" for a masked one).
std::string TraceLine(const TracedFrame& frame);

class FrameTraceSink {
public:
    virtual ~FrameTraceSink() = default;
    // Called for each frame in the order the frames passed, one call at a time.
    virtual void Record(const TracedFrame& frame) = 0;
    // Everything recorded so far reaches its destination.
    virtual void Flush() = 0;
};

// Trace lines in a file, written in blocks: a frame costs a line in memory, and the file is
// written when the block is full, at the latest a second after a frame (by a thread of its
// own, so that the frames before a hang reach the file), and when flushed.
class FileTraceSink final : public FrameTraceSink {
public:
    FileTraceSink();
    ~FileTraceSink() override;
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    void Record(const TracedFrame& frame) override;
    void Flush() override;

    // How long a line may wait in memory.
    static constexpr std::chrono::milliseconds kLatestWrite{1000};

private:
    void WriteLocked();
    void Writer();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    // When the oldest line in the buffer must be in the file; empty while the buffer is.
    std::optional<std::chrono::steady_clock::time_point> due_;
    bool stopping_ = false;
    std::thread writer_;
};

// The trace in use; nullptr (the default) switches it off. The previous sink is flushed.
// The caller keeps ownership.
void SetFrameTrace(FrameTraceSink* sink);
bool FrameTraceOn();
// Hands one frame to the trace when it is on (any thread).
void TraceFrame(TraceLink link, TraceDirection direction, std::string_view unit, const uint8_t* data, size_t length);

// The file trace of the front ends: StartFileTrace appends to `path` (a running file trace
// is ended first); StopFileTrace flushes and closes it. The file is also flushed when the
// process ends normally.
[[nodiscard]] bool StartFileTrace(const std::string& path, std::string& error);
void StopFileTrace();

// Marks, in `hidden`, the secret bytes of one frame that only a layer above can find (the
// password code inside a record or section, or in a write of it): that layer knows the
// record's layout and the framing of its requests.
using SecretFinder = std::function<void(TraceLink link, TraceDirection direction, std::span<const uint8_t> frame,
                                        std::vector<bool>& hidden)>;

// While one of these lives on a thread, every frame that thread passes is shown to its
// finder (the latest first) before it is traced. A finder may keep state from a request
// to its answer.
class ScopedSecretFrames {
public:
    explicit ScopedSecretFrames(SecretFinder finder);
    ~ScopedSecretFrames();
    ScopedSecretFrames(const ScopedSecretFrames&) = delete;
    ScopedSecretFrames& operator=(const ScopedSecretFrames&) = delete;
};

// Installs a sink for the lifetime of the guard (tests).
class ScopedFrameTrace {
public:
    explicit ScopedFrameTrace(FrameTraceSink& sink) { SetFrameTrace(&sink); }
    ~ScopedFrameTrace() { SetFrameTrace(nullptr); }
    ScopedFrameTrace(const ScopedFrameTrace&) = delete;
    ScopedFrameTrace& operator=(const ScopedFrameTrace&) = delete;
};

}  // namespace zbrv::platform
