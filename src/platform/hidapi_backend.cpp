// hidapi (hidraw) behind the HID backend interface, and the process-wide backend choice.
#include "platform/hid_backend.h"

#include <hidapi/hidapi.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cwchar>
#include <mutex>

namespace zbrv::platform {

namespace {

class HidapiHandle final : public HidDeviceHandle {
public:
    explicit HidapiHandle(hid_device* device) : device_(device) {}
    ~HidapiHandle() override { hid_close(device_); }

    int Write(const uint8_t* report, size_t length, uint32_t) override {
        // hidraw writes complete at once or fail; the time-out has nothing to wait for.
        return hid_write(device_, report, length);
    }

    int Read(uint8_t* report, size_t capacity, uint32_t timeoutMs) override {
        if (capacity < 2) return -1;
        // Unnumbered reports arrive without their ID byte: put the 0 back in front.
        const int got = hid_read_timeout(device_, report + 1, capacity - 1, static_cast<int>(timeoutMs));
        if (got <= 0) return got;
        report[0] = 0;
        return got + 1;
    }

    bool GetProductString(std::string& text) override {
        wchar_t buffer[256] = {};
        if (hid_get_product_string(device_, buffer, 255) != 0) return false;
        text.clear();
        for (size_t i = 0; buffer[i] != 0; ++i) text.push_back(static_cast<char>(buffer[i] & 0xFF));
        return true;
    }

private:
    hid_device* device_;
};

class HidapiBackend final : public HidBackend {
public:
    HidapiBackend() { hid_init(); }
    ~HidapiBackend() override { hid_exit(); }

    std::vector<HidInterfaceEntry> Enumerate() override {
        std::vector<HidInterfaceEntry> entries;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* it = list; it; it = it->next) {
            HidInterfaceEntry entry;
            entry.path = it->path ? it->path : "";
            entry.vendorId = it->vendor_id;
            entry.productId = it->product_id;
            entry.usagePage = it->usage_page;
            entry.usage = it->usage;
            entries.push_back(std::move(entry));
        }
        hid_free_enumeration(list);
        return entries;
    }

    std::unique_ptr<HidDeviceHandle> Open(const std::string& path) override {
        hid_device* device = hid_open_path(path.c_str());
        if (!device) {
            // hidapi keeps its own text; the reason in errno is asked of the node itself.
            const int failure = errno;
            errno = ::access(path.c_str(), R_OK | W_OK) != 0 ? errno : failure;
            return nullptr;
        }
        return std::make_unique<HidapiHandle>(device);
    }
};

std::atomic<HidBackend*> g_backend{nullptr};

HidBackend& HidapiSingleton() {
    static HidapiBackend backend;
    return backend;
}

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

HidBackend& CurrentHidBackend() {
    HidBackend* backend = g_backend.load();
    return backend ? *backend : HidapiSingleton();
}

void SetHidBackend(HidBackend* backend) { g_backend.store(backend); }

}  // namespace zbrv::platform
