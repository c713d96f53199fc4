// The units of a fleet command: one scan chosen by the command's words, the connect of one
// scanned unit, and the display of one line per unit.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/fleet_jobs.h"
#include "link/device_info.h"

namespace zbrv {
class Device;
}

namespace zbrv::cli {

// The LAN units of one scan that the words choose: every unit, or those named by --mac
// (scanned again when one is missing), in MAC order. Units named but never found are in
// `missing`. `keepProtected` lists password-protected units even without --protected.
// False with the exit status in `status` after saying why.
bool ScanFleet(const std::string& command, const Args& args, std::vector<DeviceInfo>& units,
               std::vector<std::string>& missing, int& status, bool keepProtected = false);

// Connects to a scanned LAN unit; false with the reason the connect gave.
bool ConnectUnit(const DeviceInfo& unit, Device& device, const UnitMessages& messages, std::string& reason);

// The PRODUCT number of a unit's record; -1 when it sent none or a name.
int ProductNumber(const DeviceInfo& unit);

// "1 unit", "3 units".
std::string UnitCount(size_t count);

// Whether standard output is a terminal.
bool OnTerminal();

// One line per unit: printed as it changes, or on a terminal a block of lines drawn anew.
class FleetDisplay {
public:
    FleetDisplay(std::vector<std::string> labels, bool live);
    bool Live() const { return live_; }

    void Set(size_t index, const std::string& text, bool final = false);
    // The last state of every line, once more on a terminal.
    void Finish();

private:
    void Draw(std::chrono::steady_clock::time_point now);

    std::vector<std::string> labels_;
    std::vector<std::string> lines_;
    bool live_;
    size_t width_ = 0;
    size_t columns_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_;
    std::mutex mutex_;
};

}  // namespace zbrv::cli
