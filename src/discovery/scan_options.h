// The rules of the "Scan Options" dialog without its widgets: the stored options, the
// host list kept in chunks of the settings, the port check and the instructions text.
// They live beside the refresh that reads the list, below every front end.
#pragma once
#include <string>
#include <vector>

namespace zbrv::platform {
class Settings;
}

namespace zbrv {

struct ScanOptions {
    bool scanUsb = true;      // "Manual Hosts"/"ScanUsb"
    bool doBroadcast = true;  // "Manual Hosts"/"DoBroadcast"
    bool useList = false;     // "Manual Hosts"/"UseList"
    bool recover = false;     // the main sheet's recover flag; not stored
    std::string hostText;     // the host edit, one host per line ("\n")

    bool operator==(const ScanOptions&) const = default;
};

enum class ScanBox { Usb, Broadcast, List };

// Reads the stored options; `recover` is taken as given.
ScanOptions LoadScanOptions(platform::Settings& settings, bool recover);
// Stores the check boxes and the host lines (trailing white space removed, empty lines
// dropped). `recover` is not stored.
void StoreScanOptions(platform::Settings& settings, const ScanOptions& options);

// At least one of the three scan boxes stays checked: after `unchecked` was cleared and
// nothing else is left, "Scan for USB devices" is checked again, or "Scan for local
// Ethernet devices" when the USB box was the last. Returns the box that was re-checked
// (or `unchecked` itself when nothing had to change).
ScanBox KeepOneScanChecked(ScanOptions& options, ScanBox unchecked);

// Checks the port of every host line ("host:port"; an empty port means 8051). False with
// "Port %i is invalid" in `error` for the first bad one. Comment lines are not checked.
[[nodiscard]] bool CheckHostPorts(const std::string& hostText, std::string& error);

// The host lines as stored: trailing white space removed, empty lines dropped.
std::vector<std::string> CleanHostLines(const std::string& hostText);

// Whether the dialog's values differ from the stored ones (host text compared trimmed).
bool ScanOptionsChanged(const ScanOptions& before, const ScanOptions& after);

// The host list in "Manual Hosts": joined with ";" and cut into values "Hosts0",
// "Hosts1".. of at most 259 characters plus the separator; stale values are removed.
void StoreHostList(platform::Settings& settings, const std::vector<std::string>& lines);
// The lines as the dialog shows them.
std::vector<std::string> ReadHostListForDialog(platform::Settings& settings);

// The text of the instructions panel, lines joined with CR LF.
const std::string& ScanInstructionsText();

}  // namespace zbrv
