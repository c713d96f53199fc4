// The USB HID port's view of the operating system: list HID interfaces, open one, move
// 65-byte reports. hidapi (hidraw) stands behind it in the product; the simulator's
// in-process units stand behind it in the demo and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zbrv::platform {

// One HID interface (a top-level collection) as the system lists it.
struct HidInterfaceEntry {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

class HidDeviceHandle {
public:
    virtual ~HidDeviceHandle() = default;
    // Writes one report; byte 0 is the report ID. Returns the bytes written, -1 on error
    // or when the time-out ran out.
    virtual int Write(const uint8_t* report, size_t length, uint32_t timeoutMs) = 0;
    // Reads one report into `report`, byte 0 being the report ID (0 for unnumbered
    // reports). Returns the bytes stored including the ID byte, 0 on time-out, -1 on error.
    virtual int Read(uint8_t* report, size_t capacity, uint32_t timeoutMs) = 0;
    // The device's product string, narrowed to 8 bits per character.
    virtual bool GetProductString(std::string& text) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every HID interface present, in the system's order; an interface with several
    // collections may be listed once per collection with the same path.
    virtual std::vector<HidInterfaceEntry> Enumerate() = 0;
    // nullptr when the interface cannot be opened, with the system's reason in errno
    // (EACCES: this user may not open it).
    virtual std::unique_ptr<HidDeviceHandle> Open(const std::string& path) = 0;
};

// Opens `path` on `backend`: the handle's reports go into the frame trace (frame_trace.h)
// while it is on, with the path as the unit's address. nullptr when the open failed.
std::unique_ptr<HidDeviceHandle> OpenTracedHid(HidBackend& backend, const std::string& path);

// The hidapi (hidraw) backend.
std::unique_ptr<HidBackend> MakeHidapiBackend();

// The backend in use; hidapi unless another was installed.
HidBackend& CurrentHidBackend();
// nullptr restores hidapi. The caller keeps ownership.
void SetHidBackend(HidBackend* backend);

class ScopedHidBackend {
public:
    explicit ScopedHidBackend(HidBackend& backend) : previous_(&CurrentHidBackend()) { SetHidBackend(&backend); }
    ~ScopedHidBackend() { SetHidBackend(previous_); }
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;

private:
    HidBackend* previous_;
};

}  // namespace zbrv::platform
