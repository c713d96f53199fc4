// What the options several subcommands share ask for: the scan options of the LAN commands
// and the password of every command that reaches a unit (defined in command_line.cpp).
#pragma once
#include <string>

#include "cli/command_line.h"
#include "cli/context.h"

namespace zbrv::cli {

// The environment variable that holds the units' password, so that it stays out of the
// shell's history.
inline constexpr const char* kPasswordVariable = "ZBRV_PASSWORD";

// The request the scan options ask for (USB units only when `usb`); their values were
// checked when they were parsed.
ScanRequest ScanRequestFromArgs(const Args& args, bool usb);

// Takes the password of the units this run reaches: --password, else ZBRV_PASSWORD, else
// none. Its code goes into every datagram from here on; the text is kept in memory only.
void UsePassword(const Args& args);
// The password taken by UsePassword or ScanRequestFromArgs (empty: none).
const std::string& UnitPassword();

}  // namespace zbrv::cli
