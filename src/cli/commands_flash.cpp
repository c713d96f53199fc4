// The flash update subcommand: the desktop program's update procedure, with the file given
// on the command line in place of the open-file dialog.
#include <algorithm>
#include <cctype>

#include "cli/args.h"
#include "cli/cli_app.h"
#include "cli/context.h"
#include "discovery/host_probe.h"
#include "firmware/flash_update.h"
#include "model/device.h"

namespace zbrv::cli {

namespace {

bool IsMacText(const std::string& text)
{
    return text.size() == 12 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The unit as the update procedure wants it: a USB place, or a LAN entry.
bool DescribeUnit(const std::string& unitName, FlashUpdateRequest& request, std::string& error)
{
    if (unitName.rfind("usb:", 0) == 0) {
        const std::string number = unitName.substr(4);
        if (number.empty() || !std::all_of(number.begin(), number.end(), ::isdigit)) {
            error = "bad unit \"" + unitName + "\": usb:N takes a unit number";
            return false;
        }
        request.selection = FlashUpdateRequest::Selection::Usb;
        request.usbUnitNumber = std::stoi(number);
        return true;
    }
    if (unitName.rfind("udp:", 0) == 0 && unitName.size() > 4) {
        const std::string host = unitName.substr(4);
        DeviceInfo info;
        std::string probeError;
        if (!ProbeHost(host, info, false, probeError) && !ProbeHost(host, info, true, probeError)) {
            error = "no answer from " + host + (probeError.empty() ? "" : ": " + probeError);
            return false;
        }
        info.hostText = host;
        request.selection = FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnit = info;
        return true;
    }
    if (IsMacText(unitName)) {
        ScanRequest scan;
        scan.usb = false;
        std::vector<ListedUnit> units;
        if (!ScanUnits(scan, units, error))
            return false;
        std::string wanted = unitName;
        std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::toupper);
        for (const ListedUnit& unit : units)
            if (!unit.usb && unit.info.MacText() == wanted) {
                request.selection = FlashUpdateRequest::Selection::Ethernet;
                request.ethernetUnit = unit.info;
                return true;
            }
        error = "no unit with MAC " + wanted + " answered the scan";
        return false;
    }
    error = "bad unit \"" + unitName + "\": use usb:N, udp:HOST[:PORT] or a MAC of 12 hex digits";
    return false;
}

}  // namespace

int CmdFlash(const std::vector<std::string>& words)
{
    Args args;
    if (!args.Parse(words, {{"--yes"}, {"--ssh-port"}, {}}))
        return Fail("flash", args.Error(), kExitUsage);
    if (args.Positionals().size() != 2)
        return Fail("flash", "usage: zbrv flash UNIT FILE [--yes]", kExitUsage);
    FlashUpdateRequest request;
    std::string error;
    if (!DescribeUnit(args.Positionals()[0], request, error))
        return Fail("flash", error, kExitFailed);
    if (auto port = args.Value("--ssh-port")) {
        unsigned long long value = 0;
        if (!ParseNumber(*port, value) || value == 0 || value > 65535)
            return Fail("flash", "--ssh-port takes a port number", kExitUsage);
        request.sshPort = static_cast<uint16_t>(value);
    }
    const std::string file = args.Positionals()[1];
    request.chooseFile = [&file](const std::string&) { return file; };
    Device device;
    return RunFlashUpdate(device, request) ? kExitOk : kExitFailed;
}

}  // namespace zbrv::cli
