// Options shared by several subcommands.
#include "cli/common_options.h"

#include <cstdlib>

#include "link/device_info.h"

namespace zbrv::cli {

namespace {

// A function-local static, so one copy of the password text exists for the whole run.
// ScanRequestFromArgs and UsePassword write it, and UnitPassword hands out a reference to it.
std::string& TakenPassword() {
    static std::string password;
    return password;
}

// --password when given (even empty: no password), else the environment's.
std::string PasswordFrom(const Args& args) {
    if (auto option = args.Value("--password")) return *option;
    const char* variable = std::getenv(kPasswordVariable);
    return variable ? variable : "";
}

}  // namespace

ScanRequest ScanRequestFromArgs(const Args& args, bool usb) {
    ScanRequest request;
    // USB units are scanned only when the caller allows them and --no-usb is absent.
    request.usb = usb && !args.Has("--no-usb");
    request.broadcast = !args.Has("--no-broadcast");
    request.hosts = args.Values("--host");
    for (const std::string& mode : args.Values("--mode")) {
        unsigned long long value = 0;
        // A --mode value that ParseNumber rejects is skipped rather than failing the scan.
        if (ParseNumber(mode, value)) request.modes.push_back(static_cast<uint8_t>(value));
    }
    request.password = PasswordFrom(args);
    // Only the text is kept here; unlike UsePassword, this does not pass a code to
    // SetGlobalPasswordCode.
    TakenPassword() = request.password;
    request.keepProtected = args.Has("--protected");
    return request;
}

void UsePassword(const Args& args) {
    TakenPassword() = PasswordFrom(args);
    // An empty password sets code 0 without calling PasswordCode.
    SetGlobalPasswordCode(TakenPassword().empty() ? 0 : PasswordCode(TakenPassword()));
}

const std::string& UnitPassword() { return TakenPassword(); }

}  // namespace zbrv::cli
