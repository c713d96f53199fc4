// Test doubles for the link layer.
#include "link_fakes.h"

#include <algorithm>

namespace zbrv::test {

namespace {

// Each handle works on its backend's shared queues by reference. Every handle opened from one
// FakeHidBackend therefore sees the same pending answers and the same written log, and the backend
// has to outlive all of them.
class FakeHandle final : public platform::HidDeviceHandle {
public:
    explicit FakeHandle(FakeHidBackend& backend) : backend_(backend) {}

    // Only a 65-byte report whose first byte is 0 is taken. Anything else, or failWrites being
    // set, returns -1 and records nothing. The frame is bytes 1..64 and is logged in written.
    // Every answer the handler returns is queued at the back of pending, in the order returned.
    int Write(const uint8_t* report, size_t length, uint32_t) override
    {
        if (backend_.failWrites || length != 65 || report[0] != 0)
            return -1;
        Bytes frame(report + 1, report + 65);
        backend_.written.push_back(frame);
        if (backend_.handler)
            for (Bytes& answer : backend_.handler(frame))
                backend_.pending.push_back(std::move(answer));
        return 65;
    }

    // Hands out pending answers first in, first out, one per call. With nothing queued or a buffer
    // under 65 bytes it returns 0 and leaves the queue as it is.
    int Read(uint8_t* report, size_t capacity, uint32_t) override
    {
        if (backend_.pending.empty() || capacity < 65)
            return 0;
        Bytes frame = backend_.pending.front();
        backend_.pending.erase(backend_.pending.begin());
        // Shorter answers are padded with 0xEE and longer ones are cut to 64 bytes, so each read
        // yields report ID 0 plus exactly 64 bytes.
        frame.resize(64, 0xEE);
        report[0] = 0;
        std::copy(frame.begin(), frame.end(), report + 1);
        return 65;
    }

    bool GetProductString(std::string& text) override
    {
        text = "ZB/RV Unit";
        return true;
    }

private:
    FakeHidBackend& backend_;
};

}  // namespace

void FakeHidBackend::AddUnit(const std::string& path, uint16_t product, uint16_t usagePage, uint16_t usage)
{
    interfaces.push_back({path, 0x16C0, product, usagePage, usage});
}

std::vector<platform::HidInterfaceEntry> FakeHidBackend::Enumerate()
{
    // onEnumerate runs before the copy is taken, so any change it makes to interfaces shows up in
    // this very result.
    if (onEnumerate)
        onEnumerate(*this);
    return interfaces;
}

std::unique_ptr<platform::HidDeviceHandle> FakeHidBackend::Open(const std::string& path)
{
    // Only a path already listed in interfaces opens. Each success bumps opens, and an unknown
    // path returns nullptr without counting.
    const bool known = std::any_of(interfaces.begin(), interfaces.end(),
                                   [&](const platform::HidInterfaceEntry& entry) { return entry.path == path; });
    if (!known)
        return nullptr;
    ++opens;
    return std::make_unique<FakeHandle>(*this);
}

Bytes AnswerFrame(char letter, uint8_t echo, const Bytes& rest)
{
    // Byte 0 holds the whole frame length, letter and echo included: letter 'V', echo 5 and rest
    // {1, 2} give {5, 'V', 5, 1, 2}.
    Bytes frame{0, static_cast<uint8_t>(letter), echo};
    frame.insert(frame.end(), rest.begin(), rest.end());
    frame[0] = static_cast<uint8_t>(frame.size());
    return frame;
}

UdpResponder::UdpResponder(Handler handler, uint32_t address, uint16_t port)
    : handler_(std::move(handler)), address_(address)
{
    // If Open or Bind fails, port_ stays 0 and the thread is still started. The thread is started
    // last, so Run only ever sees a socket that has already been set up.
    if (socket_.Open() && socket_.Bind(address, port, port != 0))
        port_ = socket_.LocalPort();
    thread_ = std::thread([this] { Run(); });
}

UdpResponder::~UdpResponder()
{
    // stop_ is set before join. The loop in Run rechecks it after each Receive call, so join
    // returns once the current call ends.
    stop_ = true;
    thread_.join();
}

std::string UdpResponder::HostText() const { return platform::Ipv4Text(address_) + ":" + std::to_string(port_); }

std::vector<Bytes> UdpResponder::Requests()
{
    // Returns a copy under the lock because Run appends to requests_ from its own thread.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void UdpResponder::Run()
{
    // 70000 bytes is more than the largest UDP payload, so no datagram is cut short.
    Bytes buffer(70000);
    while (!stop_) {
        uint32_t from = 0;
        uint16_t fromPort = 0;
        const int got = socket_.Receive(buffer.data(), buffer.size(), 20, &from, &fromPort);
        if (got <= 0)
            continue;
        const Bytes request(buffer.begin(), buffer.begin() + got);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        // Answers go back to the sender's address and port in the order the handler returns them.
        // Send results are ignored.
        for (const Bytes& answer : handler_(request))
            (void)socket_.SendTo(from, fromPort, answer.data(), answer.size());
    }
}

Bytes AnswerDatagram(const std::array<uint8_t, 6>& mac, uint8_t type, const Bytes& body)
{
    // The 22-byte header holds its own length 22 in byte 0, the MAC in bytes 3..8 and the type in
    // byte 17. Bytes 2 and 9 carry fixed values and all other header bytes stay zero.
    Bytes datagram(22, 0);
    datagram[0] = 22;
    datagram[2] = 2;
    std::copy(mac.begin(), mac.end(), datagram.begin() + 3);
    datagram[9] = 3;
    datagram[17] = type;
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

Bytes CommandAnswer(const std::array<uint8_t, 6>& mac, char letter, uint8_t echo, const Bytes& rest)
{
    // The body is byte 10 followed by the answer frame, under a type 10 header: letter 'V', echo 1
    // and no rest give 22 + 1 + 3 = 26 bytes.
    Bytes body{10};
    const Bytes frame = AnswerFrame(letter, echo, rest);
    body.insert(body.end(), frame.begin(), frame.end());
    return AnswerDatagram(mac, 10, body);
}

}  // namespace zbrv::test
