// What every subcommand gets: its words, the output mode and the shared scan options.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "link/device_info.h"
#include "platform/settings.h"

namespace zbrv {
class Device;
}

namespace zbrv::cli {

struct ScanRequest {
    bool usb = true;
    bool broadcast = true;
    std::vector<std::string> hosts;  // added to the listed hosts of the settings
    std::string password;
    bool keepProtected = false;
    // The mode bytes of the LAN units to list; empty: every unit but a PC (mode 4).
    std::vector<uint8_t> modes;
};

// One unit of a scan, as the list shows it.
struct ListedUnit {
    bool usb = false;
    int usbNumber = -1;
    std::string usbText;  // product, tab, mode, tab, name
    DeviceInfo info;
};

// Runs one refresh (USB units, listed hosts, one broadcast pass) and returns the list in
// its order: USB units first, then the LAN units. False with `error` when the scan could
// not run. `silentHosts`, when given, receives the listed hosts that did not answer.
[[nodiscard]] bool ScanUnits(const ScanRequest& request, std::vector<ListedUnit>& units, std::string& error,
                             std::vector<std::string>* silentHosts = nullptr);

// Where a unit name points: a USB unit by its place in the HID list, or a LAN unit's
// record (probed, or found by one scan for a MAC).
struct UnitTarget {
    bool usb = false;
    int usbNumber = -1;
    DeviceInfo info;
};
[[nodiscard]] bool ResolveUnit(const std::string& unitName, UnitTarget& target, std::string& error);

// Opens and connects the unit named by `unitName`: "usb:N", "udp:HOST[:PORT]" or a MAC of 12
// hex digits (found by one scan first). The connect shows its own messages; `error` says
// what went wrong before it.
[[nodiscard]] bool OpenUnit(const std::string& unitName, Device& device, std::string& error);

// A configuration file named where a unit may stand: "file:PATH", or a path ending in
// ".tci". True with the file's path in `path` for such a name.
bool NamesConfigurationFile(const std::string& name, std::string& path);

// One scan with the scan options of `args` (USB units only when `usb`; password-protected
// LAN units when --protected or `keepProtected`), narrowed to the units of --group; false
// with the exit status in `status` after saying why. Listed hosts that did not answer are
// named on standard error, except those already in `namedHosts` (a command that scans
// again passes the same set each time).
bool ScanFromArgs(const std::string& command, const Args& args, bool usb, std::vector<ListedUnit>& units, int& status,
                  bool keepProtected = false, std::set<std::string>* namedHosts = nullptr);

// Subcommands: each takes what its definition (command_line.cpp) parsed and returns an
// exit status.
int CmdScan(const Args& args);
int CmdInfo(const Args& args);
int CmdGet(const Args& args);
int CmdSet(const Args& args);
int CmdDump(const Args& args);
int CmdDiff(const Args& args);
int CmdFields(const Args& args);
int CmdSave(const Args& args);
int CmdLoad(const Args& args);
int CmdProfile(const Args& args);
int CmdFlash(const Args& args);
int CmdKsb(const Args& args);
int CmdExport(const Args& args);
int CmdCompile(const Args& args);
int CmdSim(const Args& args);
int CmdBackup(const Args& args);
int CmdApply(const Args& args);
// flash FILE with --all, --mac or --group: one file into many LAN units.
bool NamesFleetFlash(const Args& args);
int CmdFlashFleet(const Args& args);

// A message of the core in the command line's words: where the desktop program's text
// sends the operator to a field of a page, says which option to use instead.
std::string InCommandLineWords(const std::string& text);

// Prints "zbrv <command>: <text>" to standard error; returns `status`.
int Fail(const std::string& command, const std::string& text, int status);

}  // namespace zbrv::cli
