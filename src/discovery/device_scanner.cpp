// The scanner's locked unit list, its scan thread and the broadcast pass.
#include "discovery/device_scanner.h"

#include <time.h>

#include <algorithm>
#include <set>

#include "discovery/info_packet.h"
#include "link/udp_channel.h"
#include "platform/clock.h"

namespace zbrv {

namespace {

uint64_t MacKey(const DeviceInfo& unit) {
    uint64_t key = 0;
    for (uint8_t byte : unit.Mac()) key = (key << 8) | byte;
    return key;
}

// Byte-wise MAC order, the same order as the MAC texts' (upper-case hexadecimal).
bool MacLess(const DeviceInfo& a, const DeviceInfo& b) { return a.Mac() < b.Mac(); }

uint64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// A LAN of a thousand units answers one broadcast within milliseconds; the default
// receive buffer holds only a few hundred answers.
constexpr int kScanReceiveBuffer = 4 * 1024 * 1024;

// The channel owns its adapter sockets and hands them out read-only; raising their
// receive buffer changes no state that the channel keeps. A smaller buffer than asked
// for (the system's limit) is not an error: the pass still lists what arrives.
void RaiseReceiveBuffers(UdpChannel& channel, int bytes) { channel.SetReceiveBuffers(bytes); }

}  // namespace

DeviceScanner::DeviceScanner() = default;

DeviceScanner::~DeviceScanner() {
    closing_ = true;
    stopRequested_ = true;
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
}

void DeviceScanner::ClearUnitsLocked() {
    units_.clear();
    pending_.clear();
    byMac_.clear();
    withoutMac_ = 0;
    sortedByMac_ = true;
}

void DeviceScanner::ClearUnits() {
    std::lock_guard guard(lock_);
    ClearUnitsLocked();
}

void DeviceScanner::MergePendingLocked() const {
    if (pending_.empty()) return;
    // Every MAC is listed once, so the batch's order of arrival does not matter: sorted and
    // merged it gives the list that inserting one record after the other would.
    const auto byMac = [](const std::unique_ptr<DeviceInfo>& a, const std::unique_ptr<DeviceInfo>& b) {
        return MacLess(*a, *b);
    };
    std::sort(pending_.begin(), pending_.end(), byMac);
    const size_t middle = units_.size();
    units_.insert(units_.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
    std::inplace_merge(units_.begin(), units_.begin() + static_cast<std::ptrdiff_t>(middle), units_.end(), byMac);
}

void DeviceScanner::AddOrUpdate(const DeviceInfo& unit) {
    std::lock_guard guard(lock_);
    AddOrUpdateLocked(unit);
}

void DeviceScanner::AddOrUpdateLocked(const DeviceInfo& unit) {
    const bool hasMac = unit.HasMac();
    if (hasMac) {
        // A record with a MAC is the same unit only as a record with the same MAC.
        const auto found = byMac_.find(MacKey(unit));
        if (found != byMac_.end()) {
            *found->second = unit;
            return;
        }
        if (sortedByMac_) {
            // Many answers arrive in one pass: collect them and sort them in once.
            pending_.push_back(std::make_unique<DeviceInfo>(unit));
            byMac_.emplace(MacKey(unit), pending_.back().get());
            return;
        }
    }
    MergePendingLocked();
    if (!hasMac) {
        const std::string address = unit.AddressText();
        for (auto& listed : units_) {
            if (listed->AddressText() != address) continue;
            if (listed->HasMac())
                byMac_.erase(MacKey(*listed));
            else
                --withoutMac_;
            *listed = unit;
            ++withoutMac_;
            sortedByMac_ = false;
            return;
        }
    }
    // Before the first listed record that the new one is less than: behind equal keys.
    const auto place = std::find_if(units_.begin(), units_.end(),
                                    [&](const std::unique_ptr<DeviceInfo>& listed) { return unit.Less(*listed); });
    DeviceInfo* record = units_.insert(place, std::make_unique<DeviceInfo>(unit))->get();
    if (hasMac) {
        byMac_.emplace(MacKey(unit), record);
    } else {
        ++withoutMac_;
        sortedByMac_ = false;
    }
}

void DeviceScanner::RemoveUnit(const DeviceInfo& unit) {
    std::lock_guard guard(lock_);
    RemoveUnitLocked(unit);
}

void DeviceScanner::RemoveUnitLocked(const DeviceInfo& unit) {
    MergePendingLocked();
    const DeviceInfo* target = nullptr;
    if (unit.HasMac() && withoutMac_ == 0) {
        const auto found = byMac_.find(MacKey(unit));
        if (found != byMac_.end()) target = found->second;
    } else {
        for (const auto& listed : units_)
            if (listed->SameUnit(unit)) {
                target = listed.get();
                break;
            }
    }
    if (!target) return;
    const auto at = std::find_if(units_.begin(), units_.end(),
                                 [&](const std::unique_ptr<DeviceInfo>& listed) { return listed.get() == target; });
    if (target->HasMac())
        byMac_.erase(MacKey(*target));
    else
        --withoutMac_;
    units_.erase(at);
    if (units_.empty()) sortedByMac_ = true;
}

bool DeviceScanner::HasUnits() const {
    std::lock_guard guard(lock_);
    return !units_.empty() || !pending_.empty();
}

std::vector<DeviceInfo> DeviceScanner::CopyUnits(uint8_t group) const {
    std::lock_guard guard(lock_);
    MergePendingLocked();
    std::vector<DeviceInfo> copy;
    copy.reserve(units_.size());
    for (const auto& listed : units_) {
        if (group != 0) {
            const std::vector<int> groups = listed->GroupList();
            if (std::find(groups.begin(), groups.end(), static_cast<int>(group)) == groups.end()) continue;
        }
        copy.push_back(*listed);
    }
    return copy;
}

std::vector<uint8_t> DeviceScanner::GroupSet() const {
    std::lock_guard guard(lock_);
    std::set<uint8_t> groups;
    for (const auto* list : {&units_, &pending_})
        for (const auto& listed : *list)
            for (int group : listed->GroupList())
                if (static_cast<uint8_t>(group) != 0) groups.insert(static_cast<uint8_t>(group));
    return {groups.begin(), groups.end()};
}

void DeviceScanner::SetSeeds(const std::vector<DeviceInfo>& seeds) {
    seeds_ = seeds;
    std::lock_guard guard(lock_);
    ClearUnitsLocked();
    for (const DeviceInfo& seed : seeds_) AddOrUpdateLocked(seed);
}

void DeviceScanner::SetPassword(std::string_view text) { passwordCode_ = text.empty() ? 0 : PasswordCode(text); }

void DeviceScanner::SetCallback(std::function<void()> onFinished) { onFinished_ = std::move(onFinished); }

std::string DeviceScanner::LastError() const {
    std::lock_guard guard(lock_);
    return lastError_;
}

void DeviceScanner::SetLastError(const std::string& text) {
    std::lock_guard guard(lock_);
    lastError_ = text;
}

ScanPassStatistics DeviceScanner::LastPassStatistics() const {
    std::lock_guard guard(lock_);
    return statistics_;
}

bool DeviceScanner::StartScan(std::vector<uint8_t> modeFilter) {
    SetLastError({});
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) {
        SetLastError("Scan already in progress.");
        return false;
    }
    // The previous scan's thread has ended its work; collect it before starting another.
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
    modeFilter_ = std::move(modeFilter);
    try {
        worker_ = std::thread([this] { RunScan(); });
    } catch (const std::system_error&) {
        busy_ = false;
        SetLastError("Could not start scan task.");
        return false;
    }
    return true;
}

void DeviceScanner::WaitIdle() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void DeviceScanner::RunScan() {
    {
        std::lock_guard guard(lock_);
        ClearUnitsLocked();
        for (const DeviceInfo& seed : seeds_) AddOrUpdateLocked(seed);
    }
    if (!closing_) ScanOnce();
    modeFilter_.clear();
    // The callback may start the next scan; it must see this one as ended.
    busy_ = false;
    if (onFinished_ && !closing_) onFinished_();
}

void DeviceScanner::HandleDatagram(const uint8_t* bytes, size_t length, const std::string& senderText) {
    const uint64_t cpuStart = ThreadCpuNs();
    bool merged = false;
    if (IsInfoPacket(bytes, length)) {
        DeviceInfo unit = ParseInfoPacket(bytes, length, senderText);
        // Every request of this pass carried the pass's code.
        unit.infoCode = passCode_;
        if (unit.isProtected) unit.refusedCode = passCode_;
        if (dropProtected_ && unit.isProtected) {
            RemoveUnit(unit);
            merged = true;
        } else if (modeFilter_.empty() ||
                   std::find(modeFilter_.begin(), modeFilter_.end(), unit.ModeByte()) != modeFilter_.end()) {
            AddOrUpdate(unit);
            merged = true;
        }
    }
    const uint64_t cpu = ThreadCpuNs() - cpuStart;
    const uint64_t now = platform::CurrentClock().NowMs();
    std::lock_guard guard(lock_);
    ++statistics_.datagrams;
    statistics_.infoPackets += merged ? 1 : 0;
    statistics_.mergeCpuNs += cpu;
    statistics_.lastAnswerMs = now;
}

void DeviceScanner::ScanOnce() {
    stopRequested_ = false;
    {
        std::lock_guard guard(lock_);
        statistics_ = {};
    }
    MacAddress mac{};
    LocalMac(mac.data());
    passCode_ = passwordCode_;
    const SetupRequest request = BuildSetupRequest(mac, passCode_, false);

    UdpChannel channel;
    bool sent = channel.OpenSockets();
    if (sent) {
        RaiseReceiveBuffers(channel, kScanReceiveBuffer);
        sent = channel.SendBroadcast(request.data(), request.size());
    }
    if (!sent) {
        SetLastError(channel.Error().empty() ? "Could not send setup request." : channel.Error());
    } else {
        uint8_t buffer[kDatagramBufferSize];
        for (;;) {
            std::string sender;
            const int received = channel.Receive(buffer, sizeof buffer, silentIntervalMs_, true, &sender);
            if (received < 0) {
                // Every pass ends here once the network has been silent for the interval.
                SetLastError(channel.Error().empty() ? "--Timeout Error on receive info packet." : channel.Error());
                break;
            }
            HandleDatagram(buffer, static_cast<size_t>(received), sender);
            if (stopRequested_ || closing_) break;
        }
    }
    channel.CloseSockets();
    stopRequested_ = false;
    std::lock_guard guard(lock_);
    statistics_.endMs = platform::CurrentClock().NowMs();
}

}  // namespace zbrv
