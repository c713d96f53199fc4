// The flash update subcommand: the desktop program's update procedure, with the file given
// on the command line in place of the open-file dialog.
#include "cli/args.h"
#include "cli/cli_app.h"
#include "cli/common_options.h"
#include "cli/context.h"
#include "firmware/flash_update.h"
#include "model/device.h"

namespace zbrv::cli {

int CmdFlash(const std::vector<std::string>& words) {
    if (NamesFleetFlash(words)) return CmdFlashFleet(words);
    Args args;
    if (!args.Parse(words, WithUnitOptions({{"--yes"}, {"--ssh-port"}, {}})))
        return Fail("flash", args.Error(), kExitUsage);
    if (args.Positionals().size() != 2)
        return Fail("flash", "usage: zbrv flash UNIT FILE [--yes] [--ssh-port N] [--password TEXT]", kExitUsage);
    UsePassword(args);
    UnitTarget target;
    std::string error;
    if (!ResolveUnit(args.Positionals()[0], target, error)) return Fail("flash", error, kExitFailed);
    FlashUpdateRequest request;
    if (target.usb) {
        request.selection = FlashUpdateRequest::Selection::Usb;
        request.usbUnitNumber = target.usbNumber;
    } else {
        request.selection = FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnit = target.info;
    }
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
