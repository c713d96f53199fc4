// The frame trace: masking, the line format, the file sink and the process-wide switch.
#include "platform/frame_trace.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace zbrv::platform {

namespace {

// Record writes the buffer to the file at once when it reaches this many bytes (64 KiB). A smaller
// buffer is left for the writer thread to write when it is due.
constexpr size_t kBlockSize = 64 * 1024;

// True only when `text` lies at offset `at`. The size check comes first, so a short frame is never
// read past its end: a 25-byte frame cannot hold the 9-byte "Password:" at 22, because that needs
// 31 bytes.
bool StartsWith(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// One lock orders the frames of every thread and keeps the sink in place while it records.
std::mutex g_mutex;
// Read and replaced only under g_mutex, so a sink cannot be swapped out while Record runs on it.
FrameTraceSink* g_sink = nullptr;
// Mirrors whether g_sink is set and is stored under g_mutex. FrameTraceOn reads it without the
// lock, so that TraceFrame skips copying and masking when the trace is off.
std::atomic<bool> g_on{false};

// The front ends' file trace; flushed and closed at the latest when the process ends.
struct FileTrace {
    std::unique_ptr<FileTraceSink> sink;
    ~FileTrace() { StopFileTrace(); }
};
// A static object whose destructor calls StopFileTrace, so a file trace still running is flushed
// and closed when static objects are destroyed.
FileTrace g_fileTrace;

}  // namespace

// USB frames hide nothing. For UDP, bytes 18 to 21 are hidden as far as the frame reaches. If byte
// 17 is the text type 1, everything after a "Password:" or "E;" prefix at byte 22 is hidden too.
// For example, in a 40-byte text frame with "Password:" at 22, bytes 18 to 21 and 31 to 39 are
// hidden.
std::vector<bool> SecretBytes(TraceLink link, std::span<const uint8_t> frame) {
    std::vector<bool> hidden(frame.size(), false);
    if (link != TraceLink::Udp) return hidden;
    for (size_t at = kTracedPasswordCodeAt; at < kTracedPasswordCodeAt + kTracedPasswordCodeSize && at < frame.size();
         ++at)
        hidden[at] = true;
    // A frame of 17 bytes or fewer has no type byte, so only the code bytes it reaches are hidden.
    if (frame.size() <= kTracedPacketTypeAt || frame[kTracedPacketTypeAt] != kTracedTextPacket) return hidden;
    // A scrambled text may be any command; its prefix is all that is shown of it.
    for (std::string_view command : {kTracedPasswordCommand, kTracedScrambledCommand})
        if (StartsWith(frame, kTracedTextAt, command))
            for (size_t at = kTracedTextAt + command.size(); at < frame.size(); ++at) hidden[at] = true;
    return hidden;
}

TracedFrame MakeTracedFrame(TraceLink link, TraceDirection direction, std::string_view unit,
                            std::span<const uint8_t> frame, std::chrono::system_clock::time_point time) {
    TracedFrame traced;
    traced.time = time;
    traced.link = link;
    traced.direction = direction;
    traced.unit = unit;
    traced.bytes.assign(frame.begin(), frame.end());
    traced.hidden = SecretBytes(link, frame);
    // The copy is zeroed where hidden, so a secret never reaches the sink's buffer, even though
    // `hidden` alone would be enough to print "**".
    for (size_t at = 0; at < traced.bytes.size(); ++at)
        if (traced.hidden[at]) traced.bytes[at] = 0;
    return traced;
}

std::string TraceLine(const TracedFrame& frame) {
    using namespace std::chrono;
    const auto sinceEpoch = frame.time.time_since_epoch();
    const std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(sinceEpoch).count());
    // The milliseconds left over after the whole seconds, e.g. 1500 ms since the epoch gives 1 s
    // and 500.
    const int millis = static_cast<int>(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string line = stamp;
    char fraction[8];
    // ".123Z" needs 6 bytes with its terminator, which fits in 8.
    std::snprintf(fraction, sizeof fraction, ".%03dZ", millis);
    line += fraction;
    line += frame.direction == TraceDirection::In ? " in  " : " out ";
    line += frame.link == TraceLink::Usb ? "usb " : "udp ";
    // An empty unit is printed as "-", so every line keeps the same number of space-separated
    // fields.
    line += frame.unit.empty() ? "-" : frame.unit;
    line += ' ';
    line += std::to_string(frame.bytes.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    // Each byte takes three characters (a space and two digits or "**"), plus one for the newline.
    line.reserve(line.size() + 3 * frame.bytes.size() + 1);
    for (size_t at = 0; at < frame.bytes.size(); ++at) {
        line += ' ';
        // `hidden` is bounds-checked, so any bytes beyond its length are printed in hex.
        if (at < frame.hidden.size() && frame.hidden[at]) {
            line += "**";
        } else {
            line += kDigits[frame.bytes[at] >> 4];
            line += kDigits[frame.bytes[at] & 0x0F];
        }
    }
    line += '\n';
    return line;
}

// The writer thread starts here and runs Writer at once. `writer_` is declared last in the class,
// so the mutex, condition variable and buffer already exist when the thread starts.
FileTraceSink::FileTraceSink() : writer_([this] { Writer(); }) {}

// Sets stopping_ under the lock so Writer sees it, wakes Writer and joins it. Only then does it
// write what is left and close the file, so nothing writes the file after fclose.
FileTraceSink::~FileTraceSink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    std::lock_guard lock(mutex_);
    WriteLocked();
    if (file_) std::fclose(file_);
}

// Opens in append mode, so each Open adds a new header line after any earlier session's lines. The
// header is written at once.
bool FileTraceSink::Open(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        error = "Can't open the frame trace " + path + ": " + std::strerror(errno);
        return false;
    }
    buffer_ = "# time direction link unit length bytes (** masked)\n";
    WriteLocked();
    return true;
}

// Appends the frame's line. A full block is written now. Otherwise only the first line of an empty
// buffer sets a due time one second ahead and wakes the writer; later lines leave that time alone,
// so the oldest line waits at most kLatestWrite.
void FileTraceSink::Record(const TracedFrame& frame) {
    std::lock_guard lock(mutex_);
    buffer_ += TraceLine(frame);
    if (buffer_.size() >= kBlockSize) {
        WriteLocked();
    } else if (!due_) {
        due_ = std::chrono::steady_clock::now() + kLatestWrite;
        wake_.notify_one();
    }
}

void FileTraceSink::Flush() {
    std::lock_guard lock(mutex_);
    WriteLocked();
}

void FileTraceSink::WriteLocked() {
    // The caller holds mutex_. due_ is cleared even when there is nothing to write, so Writer goes
    // back to an untimed wait.
    due_.reset();
    if (!file_ || buffer_.empty()) return;
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    std::fflush(file_);
    buffer_.clear();
}

// Writes the buffer when its oldest line is due, whether or not another frame comes.
void FileTraceSink::Writer() {
    std::unique_lock lock(mutex_);
    // With no due time, the thread waits until Record sets one or the destructor stops it. A timed
    // wait may end early, whether notified or spuriously, so the time is checked again each round.
    // The last write after stopping is left to the destructor.
    while (!stopping_) {
        if (!due_) {
            wake_.wait(lock);
            continue;
        }
        const auto due = *due_;
        if (std::chrono::steady_clock::now() >= due)
            WriteLocked();
        else
            wake_.wait_until(lock, due);
    }
}

void SetFrameTrace(FrameTraceSink* sink) {
    std::lock_guard lock(g_mutex);
    // The old sink is flushed under g_mutex, so no Record on it can run at the same time. Setting
    // the same sink again does not flush it.
    if (g_sink && g_sink != sink) g_sink->Flush();
    g_sink = sink;
    g_on = sink != nullptr;
}

// Relaxed is enough: this is only a shortcut, and TraceFrame checks g_sink again under the lock.
bool FrameTraceOn() { return g_on.load(std::memory_order_relaxed); }

namespace {
// The finders of the thread's live ScopedSecretFrames, innermost last.
thread_local std::vector<SecretFinder> t_finders;
}  // namespace

// A per-thread stack of finders. Scoped objects on one thread end in reverse order, so each pop
// removes its own finder.
ScopedSecretFrames::ScopedSecretFrames(SecretFinder finder) { t_finders.push_back(std::move(finder)); }
ScopedSecretFrames::~ScopedSecretFrames() { t_finders.pop_back(); }

void TraceFrame(TraceLink link, TraceDirection direction, std::string_view unit, const uint8_t* data, size_t length) {
    // Returns before any copy when the trace is off or there is no data.
    if (!FrameTraceOn() || !data) return;
    const std::span<const uint8_t> bytes(data, length);
    TracedFrame frame = MakeTracedFrame(link, direction, unit, bytes, std::chrono::system_clock::now());
    if (!t_finders.empty()) {
        // Each finder, the latest first, sees the unmasked bytes and may only add to `hidden`.
        for (auto finder = t_finders.rbegin(); finder != t_finders.rend(); ++finder)
            if (*finder) (*finder)(link, direction, bytes, frame.hidden);
        // A finder may have changed the length of `hidden`, so it is made to match the bytes again
        // before the newly hidden bytes are zeroed.
        frame.hidden.resize(frame.bytes.size());
        for (size_t at = 0; at < frame.bytes.size(); ++at)
            if (frame.hidden[at]) frame.bytes[at] = 0;
    }
    // The lock is held across Record, so frames from all threads reach the sink one at a time, in
    // the order they took the lock.
    std::lock_guard lock(g_mutex);
    if (g_sink) g_sink->Record(frame);
}

bool StartFileTrace(const std::string& path, std::string& error) {
    // Any running file trace is closed first. If Open then fails, the new sink is destroyed and no
    // file trace runs.
    StopFileTrace();
    auto sink = std::make_unique<FileTraceSink>();
    if (!sink->Open(path, error)) return false;
    g_fileTrace.sink = std::move(sink);
    SetFrameTrace(g_fileTrace.sink.get());
    return true;
}

// Unhooks the sink only while it is the one installed, so a sink set through SetFrameTrace stays
// in place. Once g_sink no longer points at it, no TraceFrame can be recording into it, and it can
// be destroyed outside g_mutex.
void StopFileTrace() {
    if (!g_fileTrace.sink) return;
    {
        std::lock_guard lock(g_mutex);
        if (g_sink == g_fileTrace.sink.get()) {
            g_sink = nullptr;
            g_on = false;
        }
    }
    g_fileTrace.sink.reset();  // flushes and closes
}

}  // namespace zbrv::platform
