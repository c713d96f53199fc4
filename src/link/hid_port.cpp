// USB HID port over the platform's HID backend.
#include "link/hid_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zbrv {

namespace {

// A unit is an interface that passes all five tests: the vendor ID matches, the product ID lies in
// the inclusive range from kFirstUnitProductId to kLastUnitProductId, and both the usage page and
// the usage match.
bool IsUnitInterface(const platform::HidInterfaceEntry& entry) {
    return entry.vendorId == kUnitVendorId && entry.productId >= kFirstUnitProductId &&
           entry.productId <= kLastUnitProductId && entry.usagePage == kUnitUsagePage && entry.usage == kUnitUsage;
}

}  // namespace

// When no backend was given at construction, every call asks the platform for its current backend,
// so a backend replaced later is used from the next call on.
platform::HidBackend& HidPort::Backend() const { return backend_ ? *backend_ : platform::CurrentHidBackend(); }

int HidPort::Enumerate() {
    paths_.clear();
    for (const platform::HidInterfaceEntry& entry : Backend().Enumerate()) {
        // The limit is checked before the entry is looked at, so the scan stops once kMaxHidUnits
        // paths are held, even when later entries would only be duplicates.
        if (paths_.size() >= kMaxHidUnits) break;
        // The system lists an interface once per collection, each time with the same path.
        if (IsUnitInterface(entry) && std::find(paths_.begin(), paths_.end(), entry.path) == paths_.end())
            paths_.push_back(entry.path);
    }
    return Count();
}

bool HidPort::GetProductString(int unitNumber, std::string& text, size_t maxChars) {
    if (unitNumber < 0 || unitNumber >= Count()) return false;
    // A separate handle is opened here and closed on return, so the port's own open unit is left
    // as it was.
    std::unique_ptr<platform::HidDeviceHandle> handle = Backend().Open(paths_[static_cast<size_t>(unitNumber)]);
    if (!handle) return false;
    std::string product;
    if (!handle->GetProductString(product)) return false;
    // The text is cut to at most maxChars characters; a maxChars of 0 gives an empty text and
    // still succeeds.
    text = product.substr(0, maxChars);
    return true;
}

bool HidPort::Open(int unitNumber) {
    // Any open handle is closed first, so after a failed Open the port is closed and OpenProblem
    // holds only this attempt's reason.
    handle_.reset();
    openProblem_.clear();
    if (unitNumber < 0 || unitNumber >= Count()) return false;
    // errno is cleared so that a failure which sets no errno leaves OpenProblem empty rather than
    // showing an older reason.
    errno = 0;
    handle_ = platform::OpenTracedHid(Backend(), paths_[static_cast<size_t>(unitNumber)]);
    if (handle_) return true;
    const int error = errno;
    if (error == EACCES || error == EPERM)
        openProblem_ = std::string(std::strerror(error)) +
                       ": this user may not open the unit's HID device. The udev rule " + std::string(kUdevRuleName) +
                       " (installed with the program) gives the user at the seat access; after installing it, "
                       "unplug the unit and plug it in again.";
    else if (error != 0)
        openProblem_ = std::strerror(error);
    return false;
}

bool HidPort::EnsureOpen(int unitNumber) { return IsOpen() || Open(unitNumber); }

bool HidPort::Close() {
    handle_.reset();
    return true;
}

bool HidPort::CloseIfOpen() {
    if (!IsOpen()) return false;
    return Close();
}

uint32_t HidPort::SetTimeout(uint32_t ms) {
    const uint32_t previous = timeoutMs;
    timeoutMs = ms;
    return previous;
}

bool HidPort::WriteReport(const uint8_t* frame, size_t length) {
    if (!handle_) return false;
    // A longer frame is cut to 64 bytes. Byte 0 is report ID 0 and the frame starts at byte 1, so
    // a 70-byte frame sends its first 64 bytes, and all 65 report bytes are always written.
    length = std::min(length, kHidFrameSize);
    outgoing_[0] = 0;
    if (length > 0) std::memcpy(outgoing_.data() + 1, frame, length);
    return handle_->Write(outgoing_.data(), outgoing_.size(), timeoutMs) == static_cast<int>(kHidReportSize);
}

bool HidPort::ReadReport() {
    if (!handle_) return false;
    return handle_->Read(incoming_.data(), incoming_.size(), timeoutMs) == static_cast<int>(kHidReportSize);
}

}  // namespace zbrv
