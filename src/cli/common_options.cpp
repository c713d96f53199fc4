// Options shared by several subcommands.
#include "cli/common_options.h"

#include <cstdlib>

#include "discovery/scan_options.h"
#include "link/device_info.h"

namespace zbrv::cli {

namespace {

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

ArgSpec WithScanOptions(ArgSpec accepted) {
    accepted.flags.insert({"--no-usb", "--no-broadcast", "--protected"});
    accepted.options.insert({"--password", "--group"});
    accepted.repeatable.insert({"--host", "--mode"});
    return accepted;
}

bool ScanRequestFromArgs(const Args& args, bool usb, ScanRequest& request, std::string& error) {
    request.usb = usb && !args.Has("--no-usb");
    request.broadcast = !args.Has("--no-broadcast");
    request.hosts = args.Values("--host");
    // The check the Scan Options make before they keep a host line.
    for (const std::string& host : request.hosts) {
        std::string portError;
        if (!CheckHostPorts(host, portError)) {
            error = "--host " + host + ": " + portError;
            return false;
        }
    }
    for (const std::string& mode : args.Values("--mode")) {
        unsigned long long value = 0;
        if (!ParseNumber(mode, value) || value > 255) {
            error = "--mode takes a mode byte from 0 to 255, not " + mode;
            return false;
        }
        request.modes.push_back(static_cast<uint8_t>(value));
    }
    request.password = PasswordFrom(args);
    TakenPassword() = request.password;
    request.keepProtected = args.Has("--protected");
    return true;
}

ArgSpec WithUnitOptions(ArgSpec accepted) {
    accepted.options.insert("--password");
    return accepted;
}

void UsePassword(const Args& args) {
    TakenPassword() = PasswordFrom(args);
    SetGlobalPasswordCode(TakenPassword().empty() ? 0 : PasswordCode(TakenPassword()));
}

const std::string& UnitPassword() { return TakenPassword(); }

}  // namespace zbrv::cli
