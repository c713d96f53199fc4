// Choosing, connecting and showing the units of the fleet commands.
#include "cli/fleet_units.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "cli/context.h"
#include "model/device.h"

namespace zbrv::cli {

namespace {

// Scans before a unit named by its MAC counts as not found.
constexpr int kFleetScanRounds = 3;
// A terminal's multi-line display is drawn at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// --mac values are uppercased before they are compared with MacText.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool ScanFleet(const std::string& command, const Args& args, std::vector<DeviceInfo>& units,
               std::vector<std::string>& missing, int& status, bool keepProtected) {
    std::vector<std::string> macs;
    for (const std::string& mac : args.Values("--mac")) macs.push_back(Upper(mac));
    std::set<std::string> namedHosts;
    // Scans up to kFleetScanRounds times, stopping once every --mac has been seen. Without --mac,
    // `missing` is empty after one scan. namedHosts is shared by the rounds, so a silent host is
    // named once. A scan failure returns false with its status.
    for (int round = 0; round < kFleetScanRounds; ++round) {
        std::vector<ListedUnit> listed;
        if (!ScanFromArgs(command, args, false, listed, status, keepProtected, &namedHosts)) return false;
        units.clear();
        for (const ListedUnit& unit : listed)
            if (!unit.usb && unit.info.HasMac()) units.push_back(unit.info);
        missing.clear();
        for (const std::string& mac : macs)
            if (std::none_of(units.begin(), units.end(), [&](const DeviceInfo& unit) { return unit.MacText() == mac; }))
                missing.push_back(mac);
        if (missing.empty()) break;
    }
    // With --mac given, the fleet is narrowed to exactly the named units.
    if (!macs.empty())
        units.erase(std::remove_if(units.begin(), units.end(),
                                   [&](const DeviceInfo& unit) {
                                       return std::find(macs.begin(), macs.end(), unit.MacText()) == macs.end();
                                   }),
                    units.end());
    // Sorted with Less, so the units come out in one order whatever order the scan answered in.
    std::sort(units.begin(), units.end(), [](const DeviceInfo& a, const DeviceInfo& b) { return a.Less(b); });
    return true;
}

bool ConnectUnit(const DeviceInfo& unit, Device& device, const UnitMessages& messages, std::string& reason) {
    device.AttachEthernet(unit);
    if (device.Connect()) return true;
    // The reason is the core's last warning or error for this unit, else the device's error text,
    // else a generic line with the unit's address.
    reason = !messages.Reason().empty() ? messages.Reason()
             : !device.Error().empty()  ? device.Error()
                                        : "cannot connect to " + unit.AddressText();
    return false;
}

int ProductNumber(const DeviceInfo& unit) {
    const std::string value = unit.Info("PRODUCT");
    // Any non-digit makes the product number -1; "12a" gives -1 and "12" gives 12.
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return -1;
    return ReadDecimal(value);
}

std::string UnitCount(size_t count) { return std::to_string(count) + (count == 1 ? " unit" : " units"); }

// True only when standard output is a terminal.
bool OnTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

FleetDisplay::FleetDisplay(std::vector<std::string> labels, bool live) : labels_(std::move(labels)), live_(live) {
    lines_.resize(labels_.size());
    // width_ is the longest label, used to pad every label into one column.
    for (const std::string& label : labels_) width_ = std::max(width_, label.size());
    // The block is drawn anew by moving the cursor up: every line must fit the screen
    // and the block the window, or plain lines are printed instead.
    winsize size{};
    // The window must be wider than the label column plus 12 and taller than the line count plus
    // 2. For example, 10 units need more than 12 rows.
    if (live_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > width_ + 12 &&
        size.ws_row > lines_.size() + 2)
        columns_ = size.ws_col;
    else
        live_ = false;
}

void FleetDisplay::Set(size_t index, const std::string& text, bool final) {
    // Workers call Set concurrently; the mutex keeps lines and printing from interleaving.
    std::lock_guard lock(mutex_);
    lines_[index] = text;
    if (!live_) {
        // In plain mode each update prints its own line at once.
        std::printf("%-*s  %s\n", static_cast<int>(width_), labels_[index].c_str(), text.c_str());
        std::fflush(stdout);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every kRedrawInterval, except for the first draw and for final states, which
    // always draw.
    if (!final && drawn_ && now - lastDraw_ < kRedrawInterval) return;
    Draw(now);
}

void FleetDisplay::Finish() {
    std::lock_guard lock(mutex_);
    // The closing draw shows states that a throttled Set left undrawn.
    if (live_) Draw(std::chrono::steady_clock::now());
}

void FleetDisplay::Draw(std::chrono::steady_clock::time_point now) {
    // Moves the cursor up by the block's height, so the new block overwrites the old one.
    if (drawn_) std::printf("\033[%zuA", lines_.size());
    for (size_t i = 0; i < lines_.size(); ++i)
        std::printf("\r\033[K%-*s  %s\n", static_cast<int>(width_), labels_[i].c_str(),
                    lines_[i].substr(0, columns_ - width_ - 3).c_str());
    std::fflush(stdout);
    drawn_ = true;
    lastDraw_ = now;
}

}  // namespace zbrv::cli
