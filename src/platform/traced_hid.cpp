// A HID handle that shows its reports to the frame trace, whichever backend stands behind it.
#include "platform/frame_trace.h"
#include "platform/hid_backend.h"

namespace zbrv::platform {

namespace {

// Wraps another handle and owns it. Each call is forwarded unchanged, and every report that
// actually moved also goes into the frame trace, labelled with the device path.
class TracedHidHandle final : public HidDeviceHandle {
public:
    TracedHidHandle(std::unique_ptr<HidDeviceHandle> inner, std::string path)
        : inner_(std::move(inner)), path_(std::move(path)) {}

    int Write(const uint8_t* report, size_t length, uint32_t timeoutMs) override {
        const int written = inner_->Write(report, length, timeoutMs);
        // Only the byte count the backend returns is traced. A failed or empty write (zero or
        // negative) leaves no trace entry, and a short write of 8 bytes traces just those 8.
        if (written > 0) TraceFrame(TraceLink::Usb, TraceDirection::Out, path_, report, static_cast<size_t>(written));
        return written;
    }

    int Read(uint8_t* report, size_t capacity, uint32_t timeoutMs) override {
        const int got = inner_->Read(report, capacity, timeoutMs);
        // Same rule as Write: only a positive count is traced, and only the bytes the backend
        // filled.
        if (got > 0) TraceFrame(TraceLink::Usb, TraceDirection::In, path_, report, static_cast<size_t>(got));
        return got;
    }

    bool GetProductString(std::string& text) override { return inner_->GetProductString(text); }

private:
    std::unique_ptr<HidDeviceHandle> inner_;
    std::string path_;
};

}  // namespace

std::unique_ptr<HidDeviceHandle> OpenTracedHid(HidBackend& backend, const std::string& path) {
    std::unique_ptr<HidDeviceHandle> handle = backend.Open(path);
    if (!handle) return nullptr;
    // A failed open returns null exactly as an untraced open would. The path is copied into the
    // wrapper to serve as its trace label.
    return std::make_unique<TracedHidHandle>(std::move(handle), path);
}

}  // namespace zbrv::platform
