// The options several subcommands share, defined once: the scan options of the LAN
// commands and the password of every command that reaches a unit.
#pragma once
#include <string>

#include "cli/args.h"
#include "cli/context.h"

namespace zbrv::cli {

// The environment variable that holds the units' password, so that it stays out of the
// shell's history.
inline constexpr const char* kPasswordVariable = "ZBRV_PASSWORD";

// --no-usb, --no-broadcast, --protected, --password TEXT, --group N, --host HOST[:PORT]
// and --mode N (both repeatable).
ArgSpec WithScanOptions(ArgSpec accepted);
// The request the scan options ask for (USB units only when `usb`). False with a usage
// message in `error` for a host port or mode byte out of range.
[[nodiscard]] bool ScanRequestFromArgs(const Args& args, bool usb, ScanRequest& request, std::string& error);

// --password TEXT.
ArgSpec WithUnitOptions(ArgSpec accepted);
// Takes the password of the units this run reaches: --password, else ZBRV_PASSWORD, else
// none. Its code goes into every datagram from here on; the text is kept in memory only.
void UsePassword(const Args& args);
// The password taken by UsePassword or ScanRequestFromArgs (empty: none).
const std::string& UnitPassword();

}  // namespace zbrv::cli
