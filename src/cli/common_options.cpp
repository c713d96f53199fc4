// Options shared by several subcommands.
#include "cli/common_options.h"

#include <cstdlib>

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
