// Answer frames of the command protocol, as a unit on either link might send them: every
// command either succeeds with results inside its ranges or fails with a message; no read
// goes beyond the answer or the caller's buffer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/command_protocol.h"
#include "link/flash_commands.h"
#include "link/parameter_access.h"
#include "link/unit_commands.h"
#include "platform/hid_backend.h"

namespace {

using namespace zbrv;

// The rest of the input, taken from the front.
struct Input {
    const uint8_t* data;
    size_t size;

    bool Empty() const { return size == 0; }
    uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::span<const uint8_t> Take(size_t n) {
        n = std::min(n, size);
        const std::span<const uint8_t> taken(data, n);
        data += n;
        size -= n;
        return taken;
    }
};

void Check(bool condition) {
    if (!condition) std::abort();
}

// A unit whose answer reports come from the input: a length byte (0xFF: the read fails),
// then that many frame bytes (at most 64, the rest of the report zero). Writes succeed.
class ScriptedHandle final : public platform::HidDeviceHandle {
public:
    explicit ScriptedHandle(Input& input) : input_(input) {}
    int Write(const uint8_t*, size_t length, uint32_t) override { return static_cast<int>(length); }
    int Read(uint8_t* report, size_t capacity, uint32_t) override {
        if (input_.Empty()) return 0;
        const uint8_t length = input_.Byte();
        if (length == 0xFF) return -1;
        std::fill_n(report, capacity, uint8_t{0});
        const std::span<const uint8_t> frame = input_.Take(std::min<size_t>(length, kHidFrameSize));
        std::copy(frame.begin(), frame.end(), report + 1);
        return static_cast<int>(std::min(capacity, kHidReportSize));
    }
    bool GetProductString(std::string& text) override {
        text = "Fuzz";
        return true;
    }

private:
    Input& input_;
};

class ScriptedBackend final : public platform::HidBackend {
public:
    explicit ScriptedBackend(Input& input) : input_(input) {}
    std::vector<platform::HidInterfaceEntry> Enumerate() override {
        return {{"fuzz", kUnitVendorId, kFirstUnitProductId, kUnitUsagePage, kUnitUsage}};
    }
    std::unique_ptr<platform::HidDeviceHandle> Open(const std::string&) override {
        return std::make_unique<ScriptedHandle>(input_);
    }

private:
    Input& input_;
};

// The commands a configurator sends over HID, each with buffers of their exact size.
using HidCommand = std::function<bool(HidProtocol&, Input&)>;

const std::vector<HidCommand>& HidCommands() {
    static const std::vector<HidCommand> commands{
        [](HidProtocol& p, Input&) {
            uint16_t version = 0;
            return Identify(p, &version);
        },
        [](HidProtocol& p, Input&) {
            uint8_t running = 0;
            return IsBootLoaderRunning(p, running) && running < 64;
        },
        [](HidProtocol& p, Input&) {
            uint32_t address = 0;
            return GetBootApplicationStart(p, address);
        },
        [](HidProtocol& p, Input&) {
            uint32_t delay = 0;
            return GetRestartDelay(p, delay);
        },
        [](HidProtocol& p, Input&) {
            uint16_t version = 0;
            return GetBootRomVersion(p, version);
        },
        [](HidProtocol& p, Input& in) {
            std::vector<uint8_t> bytes(in.Byte());
            return ReadFlash(p, 0x100000, bytes.data(), bytes.size());
        },
        [](HidProtocol& p, Input&) {
            uint8_t id[4];
            return ReadChipId(p, id);
        },
        [](HidProtocol& p, Input&) {
            uint8_t first = 0, second = 0;
            return SecondaryQuery(p, first, second);
        },
        [](HidProtocol& p, Input&) {
            uint8_t value = 0;
            return getCfgB(p, 0x123, value);
        },
        [](HidProtocol& p, Input&) {
            uint16_t value = 0;
            return getCfgW(p, 0x456, value);
        },
        [](HidProtocol& p, Input&) { return setCfgL(p, 0x10, 0x12345678); },
        [](HidProtocol& p, Input& in) {
            std::vector<uint8_t> bytes(std::min<size_t>(in.Byte(), kParameterBlock));
            return getCfgTlimited(p, 0x20, static_cast<uint16_t>(bytes.size()), bytes.data());
        },
        [](HidProtocol& p, Input& in) {
            const size_t end = in.Byte() * 2u + 1;
            std::vector<uint8_t> bytes(end);
            return GetRange(p, bytes.data(), 0, end, 0);
        },
        [](HidProtocol& p, Input&) { return LoadProfile(p, 3); },
        [](HidProtocol& p, Input&) { return DoSetUtc(p, 31, 12, 2026, 23, 59, 58); },
        [](HidProtocol& p, Input&) {
            std::vector<uint8_t> picture;
            const bool ok = DoScreenshot(p, picture);
            Check(picture.size() <= 16u << 20);
            return ok;
        },
    };
    return commands;
}

void RunHid(Input& input) {
    ScriptedBackend backend(input);
    HidPort port(&backend);
    if (port.Enumerate() != 1 || !port.Open(0)) std::abort();
    HidProtocol protocol(&port);
    const auto& commands = HidCommands();
    while (!input.Empty()) {
        const HidCommand& command = commands[input.Byte() % commands.size()];
        if (!command(protocol, input)) Check(!protocol.Error().empty());
    }
}

// Ethernet: the request is built as for a real exchange, then an answer datagram from the
// input is taken as the link would take it and read with one of the answer shapes.
void RunEthernet(Input& input) {
    DeviceInfo unit;
    while (!input.Empty()) {
        EthernetCommandPort port(unit);
        const uint8_t shape = input.Byte();
        const uint8_t sub = input.Byte() & 0x3F;
        if (!port.sendHead('E') || !port.sendK(sub)) std::abort();
        const std::span<const uint8_t> datagram = input.Take(input.Byte() + 8u);
        if (!port.TakeAnswer(datagram) || !port.receiveSubKk('e', sub)) continue;
        bool read = true;
        switch (shape % 5) {
            case 0: {
                uint16_t value = 0;
                read = port.receiveBaseW(value);
                break;
            }
            case 1: {
                uint32_t value = 0;
                read = port.receiveBaseS(value);
                break;
            }
            case 2: {
                uint8_t a = 0, b = 0;
                read = port.receiveBaseB(&a) && port.receiveBaseB(&b);
                break;
            }
            case 3: {
                std::array<uint8_t, 128> bytes{};
                for (size_t i = 0; read && i < (shape >> 3); ++i) read = port.receiveBaseB(&bytes[i]);
                break;
            }
            default:
                break;
        }
        if (read && port.receiveEnd()) {
            // An accepted answer was consumed to its last byte and filled its datagram.
            Check(datagram.size() == kDatagramHeaderSize + 1 + port.AnswerFrame()[0]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Input input{data + 1, size - 1};
    if (data[0] & 1)
        RunEthernet(input);
    else
        RunHid(input);
    return 0;
}
