// Subcommands on the LAN as a whole: scan, ksb (operations on many units), export.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <set>

#include "cli/cli_app.h"
#include "cli/common_options.h"
#include "cli/context.h"
#include "discovery/export_file.h"
#include "discovery/ksb_table.h"
#include "discovery/unit_commands.h"
#include "discovery/unit_texts.h"
#include "platform/ui_hooks.h"

namespace zbrv::cli {

namespace {

using nlohmann::json;

}  // namespace

// Runs one scan as the command line asks and, on success, trims the list by --group. On a failed
// scan it reports through Fail, leaves that exit status in status and returns false, so callers
// only return status. The caller's keepProtected can turn the request's flag on but never off.
bool ScanFromArgs(const std::string& command, const Args& args, bool usb, std::vector<ListedUnit>& units, int& status,
                  bool keepProtected, std::set<std::string>* namedHosts) {
    ScanRequest request = ScanRequestFromArgs(args, usb);
    request.keepProtected = request.keepProtected || keepProtected;
    std::string error;
    std::vector<std::string> silentHosts;
    if (!ScanUnits(request, units, error, &silentHosts)) {
        status = Fail(command, error, kExitFailed);
        return false;
    }
    // The list is still the answer; the hosts it lacks are named where messages go, once
    // each however often the command scans.
    std::set<std::string> namedNow;
    // With no set from the caller, a silent host is named at most once within this call only.
    // CmdKsb passes its own set so repeated scans do not name the same host again.
    if (!namedHosts) namedHosts = &namedNow;
    for (const std::string& host : silentHosts)
        if (namedHosts->insert(host).second)
            std::fprintf(stderr, "zbrv %s: no answer from %s\n", command.c_str(), host.c_str());
    unsigned long long wanted = 0;
    // A --group value that does not parse, or that is 0, leaves the list whole. For example,
    // --group 3 keeps a LAN unit whose GroupList is {1, 3} and drops one with {2}.
    if (auto group = args.Value("--group"); group && ParseNumber(*group, wanted)) {
        if (wanted != 0) {
            units.erase(std::remove_if(units.begin(), units.end(),
                                       [&](const ListedUnit& unit) {
                                           // USB units have no group list, so any nonzero --group
                                           // drops every one of them.
                                           if (unit.usb) return true;
                                           auto groups = unit.info.GroupList();
                                           return std::find(groups.begin(), groups.end(), static_cast<int>(wanted)) ==
                                                  groups.end();
                                       }),
                        units.end());
        }
    }
    // units may now be empty even though the scan itself succeeded.
    return true;
}

namespace {

// Both links give the same keys, so CmdScan can read every column without checking for it. A USB
// unit fills the LAN-only keys with empty strings, an empty group list and protected false.
json UnitJson(const ListedUnit& unit) {
    if (unit.usb)
        return {{"link", "usb"},
                {"unit", "usb:" + std::to_string(unit.usbNumber)},
                {"address", "usb:" + std::to_string(unit.usbNumber)},
                {"mac", ""},
                {"ip", ""},
                {"product", unit.usbText},
                {"mode", ""},
                {"mode_column", ""},
                {"name", ""},
                {"firmware", ""},
                {"groups", json::array()},
                {"protected", false}};
    const DeviceInfo& info = unit.info;
    json groups = json::array();
    for (int group : info.GroupList()) groups.push_back(group);
    return {{"link", "udp"},
            {"unit", "udp:" + info.AddressText()},
            {"address", info.AddressText()},
            {"mac", info.MacText()},
            {"ip", info.ipText},
            {"product", ProductText(info)},
            {"mode", ModeText(info)},
            {"mode_column", ModeColumnText(info)},
            {"name", info.Info("SYSNAME")},
            {"firmware", info.Info("FIRMWARE")},
            {"groups", groups},
            {"protected", info.isProtected != 0}};
}

// Scans before a KSB operation gives up on a unit named by its MAC.
constexpr int kKsbScanRounds = 3;

// Keeps only the LAN entries, in scan order, as copies of their DeviceInfo.
std::vector<DeviceInfo> LanUnits(const std::vector<ListedUnit>& units) {
    std::vector<DeviceInfo> lan;
    for (const ListedUnit& unit : units)
        if (!unit.usb) lan.push_back(unit.info);
    return lan;
}

// Each char goes through unsigned char because std::toupper is undefined for negative values other
// than EOF. A typed MAC is upper-cased before it is compared with MacText.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Passes usb as true, so USB units are listed next to LAN units. The JSON list is built first and
// either dumped as it stands or printed as fixed-width columns from its fields.
int CmdScan(const Args& args) {
    if (!args.Positionals().empty()) return Fail("scan", "unexpected argument " + args.Positionals()[0], kExitUsage);
    std::vector<ListedUnit> units;
    int status = kExitOk;
    // ScanFromArgs has already printed the reason.
    if (!ScanFromArgs("scan", args, true, units, status)) return status;
    json list = json::array();
    for (const ListedUnit& unit : units) list.push_back(UnitJson(unit));
    if (args.Has("--json")) {
        std::cout << list.dump(2) << "\n";
        return kExitOk;
    }
    // UNIT is the unit as the other commands take it (its address behind the link).
    std::printf("%-4s %-26s %-13s %-16s %-24s %-12s %s\n", "LINK", "UNIT", "MAC", "FIRMWARE", "PRODUCT", "MODE",
                "NAME");
    for (const json& u : list)
        std::printf("%-4s %-26s %-13s %-16s %-24s %-12s %s\n", u["link"].get<std::string>().c_str(),
                    u["unit"].get<std::string>().c_str(), u["mac"].get<std::string>().c_str(),
                    u["firmware"].get<std::string>().c_str(), u["product"].get<std::string>().c_str(),
                    u["mode_column"].get<std::string>().c_str(), u["name"].get<std::string>().c_str());
    return kExitOk;
}

// The action and its arguments are checked before anything goes on the network. Then units are
// scanned and chosen, SelectUnits narrows them for the operation, and one send runs. A usage error
// returns kExitUsage, and a failure to scan, select or send returns kExitFailed.
int CmdKsb(const Args& args) {
    if (args.Positionals().empty()) return Fail("ksb", UsageOf("ksb"), kExitUsage);
    const std::string action = args.Positionals()[0];
    const std::vector<std::string> pos(args.Positionals().begin() + 1, args.Positionals().end());

    UnitOperation operation;
    unsigned long long number = 0;
    std::string password;
    if (action == "group") {
        // The 255 limit lets number be cast to uint8_t later without losing its value.
        if (pos.size() != 1 || !ParseNumber(pos[0], number) || number > 255)
            return Fail("ksb", "usage: zbrv ksb group N (N from 0 to 255)", kExitUsage);
        operation = UnitOperation::AssignGroup;
    } else if (action == "password") {
        if (pos.size() > 1)
            return Fail("ksb", "usage: zbrv ksb password [TEXT] (no TEXT clears the password)", kExitUsage);
        // With no TEXT the empty string is sent, which the usage text says clears the password.
        password = pos.empty() ? "" : pos[0];
        operation = UnitOperation::SetPassword;
    } else if (action == "ident") {
        if (pos.size() != 1 || (pos[0] != "on" && pos[0] != "off"))
            return Fail("ksb", "usage: zbrv ksb ident on|off", kExitUsage);
        operation = pos[0] == "on" ? UnitOperation::IdentStart : UnitOperation::IdentStop;
    } else if (action == "reboot") {
        if (!pos.empty()) return Fail("ksb", "usage: zbrv ksb reboot", kExitUsage);
        operation = UnitOperation::Reboot;
    } else {
        return Fail("ksb", "unknown action " + action + " (group, password, ident, reboot)", kExitUsage);
    }
    const auto macs = args.Values("--mac");
    const auto inGroup = args.Value("--in-group");
    // At least one selector is required. A unit is chosen when it matches any of them.
    if (macs.empty() && !inGroup && !args.Has("--all"))
        return Fail("ksb", "choose the units: --mac MAC (repeatable), --in-group G or --all", kExitUsage);

    // Every unit named by its MAC must be in the list: a scan answer lost on the way would
    // otherwise leave it out without a word. A scan only asks, so it is run again.
    std::vector<ListedUnit> units;
    int status = kExitOk;
    std::string missing;
    std::set<std::string> namedHosts;
    // There are at most kKsbScanRounds scans. The loop stops at the first round in which every
    // --mac was listed, so with all MACs present it scans once. namedHosts is shared across
    // rounds, so a silent host is named once.
    for (int round = 0; round < kKsbScanRounds; ++round) {
        if (!ScanFromArgs("ksb", args, false, units, status, false, &namedHosts)) return status;
        missing.clear();
        const std::vector<DeviceInfo> listed = LanUnits(units);
        for (const std::string& mac : macs)
            if (std::none_of(listed.begin(), listed.end(),
                             [&](const DeviceInfo& unit) { return unit.MacText() == Upper(mac); }))
                missing += (missing.empty() ? "" : ", ") + Upper(mac);
        if (missing.empty()) break;
    }
    if (!missing.empty()) return Fail("ksb", "no unit with MAC " + missing + " answered the scan", kExitFailed);
    std::vector<DeviceInfo> selected;
    for (const DeviceInfo& unit : LanUnits(units)) {
        // Selectors are combined as a union: --all, any listed MAC, or membership in the
        // --in-group group.
        bool chosen = args.Has("--all");
        for (const std::string& mac : macs) chosen = chosen || unit.MacText() == Upper(mac);
        if (inGroup) {
            unsigned long long group = 0;
            // --in-group is parsed inside the loop, once for each listed LAN unit.
            if (!ParseNumber(*inGroup, group)) return Fail("ksb", "--in-group takes a group number", kExitUsage);
            auto groups = unit.GroupList();
            chosen = chosen || std::find(groups.begin(), groups.end(), static_cast<int>(group)) != groups.end();
        }
        if (chosen) selected.push_back(unit);
    }
    // SelectUnits gives the units the operation will act on and a count of those it left out.
    // AssignGroup uses that count to show its note.
    const UnitSelection selection = SelectUnits(operation, selected);
    // A failing command says why on standard error.
    if (selection.units.empty()) return Fail("ksb", NoUnitMessage(operation), kExitFailed);
    std::string error;
    bool ok = false;
    switch (operation) {
        case UnitOperation::AssignGroup:
            if (selection.excluded != 0) platform::ShowMessage(kGroupExclusionNote, platform::MessageIcon::Information);
            // Any answer other than Yes ends with kExitFailed, and nothing is sent.
            if (platform::ShowMessage(GroupQuestion(static_cast<int>(number)), platform::MessageIcon::Question,
                                      platform::MessageButtons::YesNo) != platform::MessageResult::Yes)
                return kExitFailed;
            // number was limited to 0–255 above, so the narrowing keeps its value.
            ok = SendGroupConfirmed(selection.units, static_cast<uint8_t>(number), error);
            break;
        case UnitOperation::SetPassword:
            ok = SendPassword(selection.units, password, error);
            if (ok) platform::ShowMessage(kPasswordSetMessage, platform::MessageIcon::Information);
            break;
        case UnitOperation::IdentStart:
        case UnitOperation::IdentStop:
            ok = Identify(selection.units, operation == UnitOperation::IdentStart, error);
            break;
        case UnitOperation::Reboot:
            ok = RebootUnits(selection.units, error);
            break;
    }
    // The send's own error text reaches the user through OperationErrorMessage.
    if (!ok) {
        platform::ShowMessage(OperationErrorMessage(error), platform::MessageIcon::Error);
        return kExitFailed;
    }
    return kExitOk;
}

// The single positional is the output path. Both format options are checked before the scan, so a
// bad option costs no network traffic. Only LAN units go into the table.
int CmdExport(const Args& args) {
    if (args.Positionals().size() != 1) return Fail("export", UsageOf("export"), kExitUsage);
    ExportFormat format;
    // The default is ";". The word "tab" selects a tab. A single ";" or "," maps to its named
    // choice, and any other single character, such as "|", becomes Other carrying that character.
    // Anything longer, such as "ab", is a usage error.
    const std::string separator = args.Value("--separator").value_or(";");
    if (separator == "tab")
        format.separator = ExportSeparator(ExportSeparatorChoice::Tab, "");
    else if (separator.size() == 1)
        format.separator = separator == ";"   ? ExportSeparator(ExportSeparatorChoice::Semicolon, "")
                           : separator == "," ? ExportSeparator(ExportSeparatorChoice::Comma, "")
                                              : ExportSeparator(ExportSeparatorChoice::Other, separator);
    else
        return Fail("export", "--separator takes ';', ',', tab or one character", kExitUsage);
    // The default is none. Only the three listed words are accepted.
    const std::string quote = args.Value("--quote").value_or("none");
    if (quote == "none")
        format.quote = ExportQuote::None;
    else if (quote == "double")
        format.quote = ExportQuote::Double;
    else if (quote == "single")
        format.quote = ExportQuote::Single;
    else
        return Fail("export", "--quote takes none, double or single", kExitUsage);

    std::vector<ListedUnit> units;
    int status = kExitOk;
    // Passes usb as false, and LanUnits below drops any USB entry as well.
    if (!ScanFromArgs("export", args, false, units, status)) return status;
    KsbTable table;
    table.Fill(LanUnits(units), true);
    std::string error;
    if (!WriteExportFile(args.Positionals()[0], table.ExportLines(), format, error))
        return Fail("export", error, kExitFailed);
    return kExitOk;
}

}  // namespace zbrv::cli
