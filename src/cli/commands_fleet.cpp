// Subcommands on many LAN units at once, each unit with its own link on a worker thread:
// backup (every unit's configuration file and an index), and flash with a unit selection.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "cli/cli_app.h"
#include "cli/common_options.h"
#include "cli/context.h"
#include "cli/fleet_jobs.h"
#include "cli/fleet_units.h"
#include "discovery/unit_texts.h"
#include "firmware/flash_update.h"
#include "firmware/scp_client.h"
#include "firmware/tcf_file.h"
#include "model/config_file.h"
#include "model/config_file_target.h"
#include "model/device.h"
#include "model/field_values.h"
#include "model/product_table.h"
#include "model/setup_diff.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"

namespace zbrv::cli {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The index file kept in the backup directory next to the unit files.
constexpr const char* kIndexName = "index.json";

std::string UtcNow() {
    // The time of a backup in UTC, as year-month-dayThour:minute:secondZ; gmtime_r is the POSIX
    // form that does not share a static result between threads, and BackUpUnit calls this from
    // worker threads.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string VersionText(int version) {
    // The version word as MAJOR.MINOR: 786 (0x312) gives "3.18"; the 0x7F mask drops bit 15 of the
    // word.
    return std::to_string((version >> 8) & 0x7F) + "." + std::to_string(version & 0xFF);
}

// ---- backup --------------------------------------------------------------------------------

enum class BackupResult { Saved, Unchanged, Changed, Failed };

// The word for a backup result in the unit lines and in the JSON output.
const char* ResultName(BackupResult result) {
    switch (result) {
        case BackupResult::Saved:
            return "saved";
        case BackupResult::Unchanged:
            return "unchanged";
        case BackupResult::Changed:
            return "changed";
        case BackupResult::Failed:
            return "failed";
    }
    return "";
}

// `changes` is filled only for Changed; `time` is set once the unit's file was read, and goes into
// the index entry.
struct BackupOutcome {
    BackupResult result = BackupResult::Failed;
    std::string error;
    std::vector<SetupDifference> changes;
    std::string time;
};

// The record after the file head: what the unit holds, without anything a head may stamp.
std::span<const uint8_t> RecordOf(const std::vector<uint8_t>& file) {
    // A file no longer than the head gives an empty record instead of an out-of-range subspan.
    return std::span<const uint8_t>(file).subspan(std::min(file.size(), kConfigFileHeadSize));
}

// Saves one unit's configuration as `path` unless the file there holds the same record. The
// file is staged in `files`; it takes its name when the batch is committed.
BackupOutcome BackUpUnit(const DeviceInfo& unit, const fs::path& path, platform::FileReplaceBatch& files) {
    BackupOutcome outcome;
    UnitMessages messages(false);
    ScopedUnitUi useMessages(messages);
    Device device;
    std::vector<uint8_t> file;
    // A failed connect or read leaves the result Failed with the messages' reason.
    if (!ConnectUnit(unit, device, messages, outcome.error)) return outcome;
    if (!ReadConfigurationFileBytes(device, file)) {
        outcome.error = messages.Reason();
        return outcome;
    }
    outcome.time = UtcNow();
    std::vector<uint8_t> old;
    // A missing or unreadable old file leaves hadFile false, and the new file is then Saved
    // without a comparison.
    const bool hadFile = platform::ReadWholeFile(path.string(), old) == platform::FileRead::Ok;
    const auto oldRecord = RecordOf(old);
    const auto newRecord = RecordOf(file);
    // Equal records under a valid old head mean nothing is staged, so the file on disk, its head
    // included, stays as it was.
    if (hadFile && HasConfigurationFileHead(old) &&
        std::equal(oldRecord.begin(), oldRecord.end(), newRecord.begin(), newRecord.end())) {
        outcome.result = BackupResult::Unchanged;
        return outcome;
    }
    ConfigFileTarget before, after;
    // Both files must load as configuration files for a field comparison; if either does not, the
    // new file is still staged and reported as Saved.
    const bool comparable = hadFile && before.Take(old, path.string()) && after.Take(file, path.string());
    std::string error;
    // Staging comes before the Saved or Changed decision, so both results write the file at commit
    // time; a staging error fails the unit.
    if (!files.Stage(path.string(), file, error)) {
        outcome.error = "cannot write " + path.string() + ": " + error;
        return outcome;
    }
    if (!comparable) {
        outcome.result = BackupResult::Saved;
        return outcome;
    }
    outcome.result = BackupResult::Changed;
    // Only the sections present in each image are compared.
    outcome.changes =
        CompareSetups(before.Image(), PresentSections(before.Image()), after.Image(), PresentSections(after.Image()));
    // Each side's number as zbrv diff shows it, with the caption of its value list.
    for (SetupDifference& d : outcome.changes) {
        // A section difference has no field part, and a field that FindFieldPart does not know
        // keeps the text CompareSetups gave.
        const auto part = d.IsSection() ? std::nullopt : FindFieldPart(d.field);
        if (!part) continue;
        // An absent side stays absent; only present values are rewritten.
        if (d.a) d.a = PartValueText(before.Image(), *part);
        if (d.b) d.b = PartValueText(after.Image(), *part);
    }
    return outcome;
}

std::string ChangeText(const SetupDifference& d) {
    // For a section difference, `a` set means the section is only in the old file, otherwise it is
    // only in the unit.
    if (d.IsSection()) return d.section + ": only in " + (d.a ? "the old file" : "the unit");
    // Example: a field present only in the unit reads "path: (absent) -> value".
    return d.field + ": " + d.a.value_or("(absent)") + " -> " + d.b.value_or("(absent)");
}

// One index entry; the file name is the MAC text with the configuration extension, as pathOf in
// CmdBackup builds it.
json UnitEntry(const DeviceInfo& unit, const std::string& time) {
    return {{"mac", unit.MacText()},
            {"name", unit.Info("SYSNAME")},
            {"product", ProductText(unit)},
            {"firmware", unit.Info("FIRMWARE")},
            {"address", unit.AddressText()},
            {"file", unit.MacText() + "." + std::string(kConfigFileExtension)},
            {"time", time}};
}

// The index of the directory: this run's units, and the entries of earlier runs for units
// that failed or were not asked this time (their files are still there).
bool WriteIndex(const fs::path& dir, const std::vector<DeviceInfo>& units, const std::vector<BackupOutcome>& outcomes,
                std::string& error) {
    // Keyed by MAC text, so each unit has one entry and the list comes out sorted by MAC.
    std::map<std::string, json> entries;
    std::vector<uint8_t> old;
    if (platform::ReadWholeFile((dir / kIndexName).string(), old) == platform::FileRead::Ok) {
        // Parsing without exceptions gives a discarded value on bad JSON, which fails is_object,
        // so an unreadable index is rebuilt from this run's units alone.
        const json previous = json::parse(old.begin(), old.end(), nullptr, false);
        if (previous.is_object() && previous.contains("units") && previous["units"].is_array())
            for (const json& entry : previous["units"])
                if (entry.is_object() && entry.contains("mac") && entry["mac"].is_string())
                    entries[entry["mac"].get<std::string>()] = entry;
    }
    // A failed unit keeps its earlier entry, whose file is still on disk; every other result
    // replaces it with this run's facts and time.
    for (size_t i = 0; i < units.size(); ++i)
        if (outcomes[i].result != BackupResult::Failed)
            entries[units[i].MacText()] = UnitEntry(units[i], outcomes[i].time);
    json list = json::array();
    for (const auto& [mac, entry] : entries) list.push_back(entry);
    const std::string text = json{{"units", list}}.dump(2) + "\n";
    // The whole index is written through ReplaceFile after the unit files were committed.
    return platform::ReplaceFile((dir / kIndexName).string(),
                                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

// ---- flash ---------------------------------------------------------------------------------

enum class FlashResult { Updated, Skipped, Failed };

// skipReason is empty for a unit that gets the file.
struct FlashPlan {
    DeviceInfo unit;
    std::string skipReason;
};

struct FlashFacts {
    int fileType = 0;
    int altType = 0;
    // The version of the file's main image; none for a file without one.
    std::optional<int> imageVersion;
};

bool ReadFlashFacts(const std::string& path, const std::vector<uint8_t>& bytes, FlashFacts& facts, std::string& error) {
    // The header check comes first; its error text becomes the command's failure.
    const std::optional<TcfHeader> header = ValidateTcfHeader(bytes, nullptr, error);
    if (!header) return false;
    facts.fileType = header->deviceType;
    // A file without an alternative product stores 0, and the skip text then names only the main
    // product.
    facts.altType = header->AlternativeType().value_or(0);
    std::unique_ptr<TTcfFile> image = TTcfFile::Create();
    if (!image) {
        error = "not enough memory for " + path;
        return false;
    }
    if (!ReadTcfFlash1Head(bytes, *image, error)) return false;
    // A main image of size 0 leaves imageVersion empty, so such a file is never skipped for
    // matching the running version.
    if (image->Flash1Head().size != 0) facts.imageVersion = image->Flash1Head().version;
    return true;
}

// Why a unit is left out of a fleet update; empty when it gets the file.
std::string SkipReason(const DeviceInfo& unit, const FlashFacts& facts, bool force) {
    // The checks run in order, known product, file fits the product, same version, and the first
    // that applies is the reason.
    const int product = ProductNumber(unit);
    if (product <= 0 || product >= static_cast<int>(kProductCount) || ProductRow(product).name.empty())
        return "unknown product; update it alone with zbrv flash UNIT FILE";
    if (!FileFitsUnit(product, facts.fileType, facts.altType))
        return "the file is for " + ProductName(facts.fileType, false) +
               (facts.altType != 0 ? " or " + ProductName(facts.altType, false) : "") + ", the unit is a " +
               ProductName(product, false);
    // The unit's firmware word is compared with the image's version word; --force removes only
    // this check.
    if (!force && facts.imageVersion && unit.FirmwareVersion() == *facts.imageVersion)
        return "already runs firmware " + VersionText(*facts.imageVersion) + " (--force updates it again)";
    return "";
}

}  // namespace

int CmdBackup(const Args& args) {
    if (args.Positionals().size() != 1) return Fail("backup", UsageOf("backup"), kExitUsage);
    unsigned jobs = kDefaultJobs;
    if (auto value = args.Value("--jobs"); value && !ParseJobs(*value, jobs))
        return Fail("backup", "--jobs takes a number from 1 to " + std::to_string(kMostJobs), kExitUsage);
    const fs::path dir = args.Positionals()[0];
    std::error_code code;
    // The directory is created if needed; an error, or something other than a directory at that
    // path, stops the command before any scan.
    fs::create_directories(dir, code);
    if (code || !fs::is_directory(dir)) return Fail("backup", "cannot use directory " + dir.string(), kExitFailed);

    std::vector<DeviceInfo> units;
    std::vector<std::string> missing;
    int status = kExitOk;
    if (!ScanFleet("backup", args, units, missing, status)) return status;
    // Named units that did not answer count as failures, so the backup goes on when at least one
    // unit was named even if none answered.
    if (units.empty() && missing.empty()) return Fail("backup", "no LAN unit answered the scan", kExitFailed);

    const bool asJson = args.Has("--json");
    std::vector<std::string> labels;
    for (const DeviceInfo& unit : units) labels.push_back(unit.MacText());
    FleetDisplay display(labels, !asJson && OnTerminal());
    const bool live = display.Live();
    std::vector<BackupOutcome> outcomes(units.size());
    if (live)
        for (size_t i = 0; i < units.size(); ++i) display.Set(i, "waiting");
    // The files are put on disk together once every unit was read.
    platform::FileReplaceBatch files;
    // The same path names the staged file and finds its commit error below.
    const auto pathOf = [&](size_t i) { return dir / (units[i].MacText() + "." + std::string(kConfigFileExtension)); };
    RunPerUnit(units.size(), jobs, [&](size_t i) {
        // Each worker stages its own unit's file in the shared batch.
        outcomes[i] = BackUpUnit(units[i], pathOf(i), files);
        if (asJson) return;
        std::string line = ResultName(outcomes[i].result);
        if (outcomes[i].result == BackupResult::Failed) line += ": " + OneLine(outcomes[i].error);
        // A terminal's block keeps one line per unit; the fields follow it at the end.
        if (live && !outcomes[i].changes.empty())
            line += " (" + std::to_string(outcomes[i].changes.size()) +
                    (outcomes[i].changes.size() == 1 ? " field)" : " fields)");
        else
            for (const SetupDifference& d : outcomes[i].changes) line += "\n    " + ChangeText(d);
        display.Set(i, line, true);
    });
    display.Finish();
    // Commit returns the paths whose files could not be put in place, each with its reason; those
    // units become Failed and lose their change list.
    const std::map<std::string, std::string> unwritten = files.Commit();
    for (size_t i = 0; i < units.size(); ++i) {
        const auto failure = unwritten.find(pathOf(i).string());
        if (failure == unwritten.end()) continue;
        outcomes[i] = {BackupResult::Failed, "cannot write " + failure->first + ": " + failure->second, {}, {}};
        // Without the live block the failure gets its own line here; with it, the loop below
        // prints it.
        if (!asJson && !live) std::printf("%s  failed: %s\n", units[i].MacText().c_str(), outcomes[i].error.c_str());
    }
    // The live block kept one line per unit, so failures and change lists are printed after it.
    if (live)
        for (size_t i = 0; i < units.size(); ++i) {
            if (outcomes[i].result == BackupResult::Failed)
                std::printf("%s failed: %s\n", units[i].MacText().c_str(), OneLine(outcomes[i].error).c_str());
            if (outcomes[i].changes.empty()) continue;
            std::printf("%s changed:\n", units[i].MacText().c_str());
            for (const SetupDifference& d : outcomes[i].changes) std::printf("    %s\n", ChangeText(d).c_str());
        }

    std::string error;
    // The index is written after the commit, so a unit whose file failed keeps its previous entry.
    const bool indexWritten = WriteIndex(dir, units, outcomes, error);
    std::map<BackupResult, int> counts;
    for (const BackupOutcome& outcome : outcomes) ++counts[outcome.result];
    // Units that did not answer the scan count as failed in the totals and in the exit status.
    const int failed = counts[BackupResult::Failed] + static_cast<int>(missing.size());
    if (asJson) {
        json list = json::array();
        for (size_t i = 0; i < units.size(); ++i) {
            json entry = {{"mac", units[i].MacText()},
                          {"address", units[i].AddressText()},
                          {"result", ResultName(outcomes[i].result)}};
            if (outcomes[i].result == BackupResult::Failed) entry["error"] = OneLine(outcomes[i].error);
            if (outcomes[i].result == BackupResult::Changed) {
                json changes = json::array();
                for (const SetupDifference& d : outcomes[i].changes) {
                    // An absent side becomes JSON null.
                    const auto value = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
                    if (d.IsSection())
                        changes.push_back({{"section", d.section}, {"only_in", d.a ? "file" : "unit"}});
                    else
                        changes.push_back({{"field", d.field}, {"was", value(d.a)}, {"now", value(d.b)}});
                }
                entry["changes"] = changes;
            }
            list.push_back(entry);
        }
        for (const std::string& mac : missing)
            list.push_back({{"mac", mac}, {"address", ""}, {"result", "failed"}, {"error", "no answer to the scan"}});
        std::cout << json{{"directory", dir.string()},
                          {"units", list},
                          {"saved", counts[BackupResult::Saved]},
                          {"unchanged", counts[BackupResult::Unchanged]},
                          {"changed", counts[BackupResult::Changed]},
                          {"failed", failed}}
                         .dump(2)
                  << "\n";
    } else {
        for (const std::string& mac : missing) std::printf("%s  failed: no answer to the scan\n", mac.c_str());
        std::printf("%s: %d saved, %d unchanged, %d changed, %d failed\n",
                    UnitCount(units.size() + missing.size()).c_str(), counts[BackupResult::Saved],
                    counts[BackupResult::Unchanged], counts[BackupResult::Changed], failed);
    }
    // An index that cannot be written decides the exit message ahead of unit failures; both end
    // with kExitFailed after the report was printed.
    if (!indexWritten) return Fail("backup", "cannot write " + (dir / kIndexName).string() + ": " + error, kExitFailed);
    if (failed != 0)
        return Fail("backup", std::to_string(failed) + " of " + UnitCount(units.size() + missing.size()) + " failed",
                    kExitFailed);
    return kExitOk;
}

// Any of these options makes flash a fleet update instead of a single-unit one.
bool NamesFleetFlash(const Args& args) { return args.Has("--all") || args.Has("--mac") || args.Has("--group"); }

int CmdFlashFleet(const Args& args) {
    if (args.Positionals().size() != 1)
        return Fail("flash", "usage: zbrv flash FILE --all|--mac MAC...|--group N [--jobs N] [--force] [--yes]",
                    kExitUsage);
    unsigned jobs = kDefaultJobs;
    if (auto value = args.Value("--jobs"); value && !ParseJobs(*value, jobs))
        return Fail("flash", "--jobs takes a number from 1 to " + std::to_string(kMostJobs), kExitUsage);
    // Group 0 lists every unit in a scan; here it would choose every unit without saying so.
    unsigned long long group = 0;
    // A given group must parse and lie in 1 to 255.
    if (auto value = args.Value("--group"); value && (!ParseNumber(*value, group) || group < 1 || group > 255))
        return Fail("flash", "--group takes a group from 1 to 255 (--all chooses every unit)", kExitUsage);
    uint16_t sshPort = kScpPort;
    unsigned long long port = 0;
    // A --ssh-port that does not parse leaves the SCP default.
    if (auto value = args.Value("--ssh-port"); value && ParseNumber(*value, port))
        sshPort = static_cast<uint16_t>(port);
    const std::string path = args.Positionals()[0];
    std::vector<uint8_t> bytes;
    // The file is read and its header checked once, before the scan, and every unit is judged by
    // these facts.
    if (platform::ReadWholeFile(path, bytes) != platform::FileRead::Ok)
        return Fail("flash", "Can't open flash update file " + path, kExitFailed);
    FlashFacts facts;
    std::string error;
    if (!ReadFlashFacts(path, bytes, facts, error)) return Fail("flash", OneLine(error), kExitFailed);

    std::vector<DeviceInfo> units;
    std::vector<std::string> missing;
    int status = kExitOk;
    if (!ScanFleet("flash", args, units, missing, status)) return status;
    std::vector<FlashPlan> plans;
    // Every scanned unit gets a plan; the chosen ones are those with no skip reason.
    for (const DeviceInfo& unit : units) plans.push_back({unit, SkipReason(unit, facts, args.Has("--force"))});
    std::vector<size_t> chosen;
    for (size_t i = 0; i < plans.size(); ++i)
        if (plans[i].skipReason.empty()) chosen.push_back(i);
    // The command stops here only when the selection found nothing and missed nothing; skipped
    // units alone do not stop it.
    if (units.empty() && missing.empty()) return Fail("flash", "no LAN unit was selected", kExitFailed);

    // The confirmation is asked only when at least one unit will be updated; any answer other than
    // Yes, the No default included, stops the command.
    if (!chosen.empty() &&
        platform::ShowMessage("WARNING!\n\n" + UnitCount(chosen.size()) + " will stop working while updating " +
                                  (chosen.size() == 1 ? "its" : "their") +
                                  " flash memory.\n\nDo you want to "
                                  "continue?",
                              platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel, {},
                              platform::MessageResult::No) != platform::MessageResult::Yes)
        return Fail("flash", "the update was not confirmed (--yes confirms it)", kExitFailed);

    std::vector<std::string> labels;
    for (size_t i : chosen) labels.push_back(plans[i].unit.MacText());
    // Only the chosen units get a display line, indexed by n, their place in `chosen`.
    FleetDisplay display(labels, OnTerminal());
    const bool live = display.Live();
    // Every result starts as Failed; only a finished update sets Updated.
    std::vector<FlashResult> results(chosen.size(), FlashResult::Failed);
    std::vector<std::string> reasons(chosen.size());
    std::mutex scpTurn;
    // The SSH password is had once, by the first copy that needs it, and serves every unit.
    std::optional<std::string> sshPassword;
    RunPerUnit(chosen.size(), jobs, [&](size_t n) {
        const DeviceInfo& unit = plans[chosen[n]].unit;
        UnitMessages messages(true);
        // n is captured by value because each unit sets its own callback.
        messages.onProgress = [&, n](const std::string& caption, int percent) {
            // Plain lines only at quarter steps, so a log stays readable.
            if (!live && percent % 25 != 0) return;
            display.Set(n, caption + " " + std::to_string(percent) + "%");
        };
        ScopedUnitUi useMessages(messages);
        display.Set(n, "started");
        FlashUpdateRequest request;
        request.selection = FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnit = unit;
        request.sshPort = sshPort;
        // Every unit is given the same file path in place of the file dialog.
        request.chooseFile = [&path](const std::string&) { return path; };
        // The SSH library is set up and released around each copy: one copy at a time.
        request.copyToUnit = [&scpTurn, &sshPassword, sshPort](const std::string& address, const std::string& local,
                                                               const std::string& remote, std::string& log) {
            // Holding scpTurn also guards sshPassword, which every worker shares.
            std::lock_guard turn(scpTurn);
            // Without a configured host key the copy is refused before anyone is asked for a
            // password, as for one unit.
            if (!sshPassword && ParseHostKeyFingerprint(platform::SshHostKeyFingerprint())) {
                std::string password;
                if (!platform::SshPassword(password)) {
                    log = "No SSH password was given.\n";
                    return false;
                }
                sshPassword = password;
            }
            // value_or("") covers a copy for which no password was asked.
            return ScpCopyFile(address, sshPort, platform::SshUser(), sshPassword.value_or(""), local, remote, log);
        };
        Device device;
        if (RunFlashUpdate(device, request)) {
            results[n] = FlashResult::Updated;
            // On success the collected message text becomes the unit's line in the report.
            reasons[n] = OneLine(messages.Text());
            display.Set(n, "updated", true);
        } else {
            // The reason falls back from the messages' reason to the device error to a fixed text,
            // so a failed unit never has an empty reason.
            reasons[n] = OneLine(messages.Reason());
            if (reasons[n].empty()) reasons[n] = OneLine(device.Error());
            if (reasons[n].empty()) reasons[n] = "the update did not finish";
            display.Set(n, "failed: " + reasons[n], true);
        }
    });
    display.Finish();

    std::vector<std::string> updated, skipped, failed;
    // Each chosen unit goes to updated or failed by its result, with its MAC and address in front.
    for (size_t n = 0; n < chosen.size(); ++n) {
        const DeviceInfo& unit = plans[chosen[n]].unit;
        const std::string head = unit.MacText() + " (" + unit.AddressText() + ")";
        (results[n] == FlashResult::Updated ? updated : failed).push_back(head + ": " + reasons[n]);
    }
    // Skipped units are listed with their reason and do not affect the exit status.
    for (const FlashPlan& plan : plans)
        if (!plan.skipReason.empty())
            skipped.push_back(plan.unit.MacText() + " (" + plan.unit.AddressText() + "): " + plan.skipReason);
    // Units that did not answer the scan are listed as failed.
    for (const std::string& mac : missing) failed.push_back(mac + ": no answer to the scan");
    // The three lists are printed in this order, each with its count, also when a list is empty.
    for (const auto& [title, list] : {std::pair{"updated", &updated}, {"skipped", &skipped}, {"failed", &failed}}) {
        std::printf("%s: %zu\n", title, list->size());
        for (const std::string& line : *list) std::printf("  %s\n", line.c_str());
    }
    // The failure count includes the units that did not answer the scan.
    if (!failed.empty()) return Fail("flash", UnitCount(failed.size()) + " failed", kExitFailed);
    return kExitOk;
}

}  // namespace zbrv::cli
