// The flash update subcommand: the desktop program's update procedure, with the file given
// on the command line in place of the open-file dialog.
#include "cli/cli_app.h"
#include "cli/common_options.h"
#include "cli/context.h"
#include "firmware/flash_update.h"
#include "model/device.h"

namespace zbrv::cli {

int CmdFlash(const Args& args) {
    if (NamesFleetFlash(args)) return CmdFlashFleet(args);
    // The options that choose and pace many units mean nothing to one.
    for (const char* option : {"--jobs", "--force", "--no-usb", "--no-broadcast", "--host", "--mode", "--protected"})
        if (args.Has(option))
            return Fail("flash", std::string(option) + " goes with --all, --mac or --group only", kExitUsage);
    if (args.Positionals().size() != 2) return Fail("flash", UsageOf("flash"), kExitUsage);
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
    unsigned long long port = 0;
    if (auto value = args.Value("--ssh-port"); value && ParseNumber(*value, port))
        request.sshPort = static_cast<uint16_t>(port);
    const std::string file = args.Positionals()[1];
    request.chooseFile = [&file](const std::string&) { return file; };
    Device device;
    return RunFlashUpdate(device, request) ? kExitOk : kExitFailed;
}

}  // namespace zbrv::cli
