// zbrv apply: brings every unit a state file chooses to the field values it gives, writing
// only what differs, and says per unit what changed.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

#include "cli/apply_state.h"
#include "cli/cli_app.h"
#include "cli/command_line.h"
#include "cli/common_options.h"
#include "cli/context.h"
#include "cli/fleet_jobs.h"
#include "cli/fleet_units.h"
#include "cli/named_values.h"
#include "discovery/unit_texts.h"
#include "link/udp_channel.h"
#include "model/device.h"
#include "model/field_catalogue.h"
#include "platform/file_read.h"

namespace zbrv::cli {

namespace {

using nlohmann::json;

// The three outcomes of one unit: Ok when every field already holds its value, Changed when at
// least one differs (and, without --check, was written and read back), Failed on any error.
enum class ApplyResult { Ok, Changed, Failed };

// The word for a result in the terminal line and in the JSON "result" member; with --check the
// caller shows Changed as "would change" instead.
const char* ResultName(ApplyResult result) {
    switch (result) {
        case ApplyResult::Ok:
            return "ok";
        case ApplyResult::Changed:
            return "changed";
        case ApplyResult::Failed:
            return "failed";
    }
    return "";
}

// One field's difference as the user sees it: its path and the value texts before and after, both
// made by PartValueText.
struct FieldChange {
    std::string field;
    std::string was;
    std::string now;
};

struct ApplyOutcome {
    // Failed is the default, so every early return in ApplyToUnit reports a failure without
    // setting the result.
    ApplyResult result = ApplyResult::Failed;
    std::string error;
    // The fields that differ (with --check), or that were written.
    std::vector<FieldChange> changes;
};

// Whether the part holds in `image` what it holds in `wanted`.
bool SameValue(const SetupImageBytes& image, const SetupImageBytes& wanted, const FieldPart& part) {
    // A number part is compared by its own value only, so a bit group ignores the other bits of
    // its byte; any other part is compared by the whole field's text.
    if (part.IsNumber()) return ReadPart(image, part) == ReadPart(wanted, part);
    return FieldValueText(image, part.field) == FieldValueText(wanted, part.field);
}

// One unit: read, compare, write what differs through the field write path, read back.
ApplyOutcome ApplyToUnit(const DeviceInfo& unit, std::vector<Assignment> assignments, bool check) {
    ApplyOutcome outcome;
    // While this call runs, the unit's messages go to `messages`; its Reason() is the preferred
    // error text when a write or the reconnect fails.
    UnitMessages messages(false);
    ScopedUnitUi useMessages(messages);
    Device device;
    // ConnectUnit fills outcome.error itself, and the result stays Failed.
    if (!ConnectUnit(unit, device, messages, outcome.error)) return outcome;

    // Every value is checked against this unit before anything is written to it.
    for (const Assignment& a : assignments)
        if (!FieldPresent(device.Setup(), a.part.field)) {
            outcome.error = a.part.Path() + ": the unit has no such field";
            return outcome;
        }
    // Presence is checked first so the error names the missing path; CheckAssignments then checks
    // the values against this unit's setup, and a refusal ends the call before anything is
    // written.
    if (!CheckAssignments(device.Setup(), assignments, outcome.error)) return outcome;

    // The image as it is to be, each value written over the ones before it.
    SetupImageBytes wanted = device.Setup();
    // Pointers into `assignments`, the by-value parameter, which lives until the call returns;
    // differing[i] and changes[i] always describe the same assignment, which the resize below
    // depends on.
    std::vector<const Assignment*> differing;
    for (const Assignment& a : assignments) {
        // Read from the unit's setup, not from `wanted`, so an earlier assignment to the same
        // field does not show as this one's old value.
        const std::string was = PartValueText(device.Setup(), a.part);
        std::string error;
        if (a.part.IsNumber())
            (void)WriteBits(wanted, a.part.field, a.part.bits, a.number);
        else if (!WriteFieldValueText(wanted, a.part.field, a.text, error)) {
            outcome.error = error;
            return outcome;
        }
        // Each assignment's value is put into `wanted` and then compared with the unit as read;
        // one that already matches is left out of both the writes and the report.
        if (SameValue(device.Setup(), wanted, a.part)) continue;
        differing.push_back(&a);
        outcome.changes.push_back({a.part.Path(), was, PartValueText(wanted, a.part)});
    }
    // The result is settled before writing: with --check a Changed outcome returns here with the
    // fields that would be written, and the unit is left untouched.
    outcome.result = differing.empty() ? ApplyResult::Ok : ApplyResult::Changed;
    if (check || differing.empty()) return outcome;

    for (size_t i = 0; i < differing.size(); ++i) {
        // The writes go one field at a time in the order of the state file and stop at the first
        // refusal.
        if (WriteAssignment(device, *differing[i])) continue;
        outcome.result = ApplyResult::Failed;
        // The messages' reason comes first because it is the text the refusal gave; the device's
        // own error is the fallback.
        outcome.error = !messages.Reason().empty() ? messages.Reason() : device.Error();
        // What was written before the refusal stays in the unit and is reported.
        outcome.changes.resize(i);
        return outcome;
    }
    // The reconnect is what reads the setup back; if it fails the fields were written but cannot
    // be confirmed, so the unit is reported as failed.
    if (!device.Reconnect()) {
        outcome.result = ApplyResult::Failed;
        outcome.error = "written, but not read back: " + messages.Reason();
        return outcome;
    }
    // Every assignment is checked again, not only the written ones, against the final `wanted`
    // image, so a field that ends up holding another value fails the unit.
    for (const Assignment& a : assignments)
        if (!SameValue(device.Setup(), wanted, a.part)) {
            outcome.result = ApplyResult::Failed;
            outcome.error = a.part.Path() + " holds " + PartValueText(device.Setup(), a.part) +
                            " after the write, not " + PartValueText(wanted, a.part);
            return outcome;
        }
    return outcome;
}

// A failure in the command line's words; a protected unit's advice names where this unit's
// password came from.
std::string ReasonText(const std::string& error, const StateEntry* passwordEntry, const std::string& password) {
    // An error without the protected-unit advice only loses its line breaks.
    const size_t at = error.find(kProtectedUnitAdvice);
    if (at == std::string::npos) return OneLine(error);
    // The source the advice names: the password_env variable and the state file line of the entry
    // that supplied it, or the command's own password sources.
    const std::string source = passwordEntry ? "the environment variable " + *passwordEntry->passwordEnv +
                                                   " (password_env of the entry in line " +
                                                   std::to_string(passwordEntry->line) + ")"
                                             : "--password or " + std::string(kPasswordVariable);
    // An empty password means none was tried, so the advice asks for one; otherwise the password
    // that was tried did not fit, and the advice says where it came from.
    const std::string advice = password.empty() ? "Give its password with --password, " +
                                                      std::string(kPasswordVariable) + " or an entry's password_env."
                                                : "The password in " + source + " is not this unit's.";
    // The advice is cut out and this command's advice put in its place: for "A" + advice + "B" the
    // result is "A", the new advice, then "B", joined into one line.
    return OneLine(error.substr(0, at) + advice + error.substr(at + kProtectedUnitAdvice.size()));
}

// One change as "path: was -> now", the same form in the live block's tail and in plain lines.
std::string ChangeText(const FieldChange& change) { return change.field + ": " + change.was + " -> " + change.now; }

// A unit the state chooses, with what it is to hold and the last of its entries that names a
// password_env (none: the command's own password).
struct UnitPlan {
    DeviceInfo unit;
    std::vector<Assignment> assignments;
    // Points into state.entries, which lives until CmdApply returns; null puts the unit in the
    // group of the command's own password.
    const StateEntry* passwordEntry = nullptr;
};

}  // namespace

int CmdApply(const Args& args) {
    // Exactly one positional is taken: the state file.
    if (args.Positionals().size() != 1) return Fail("apply", UsageOf("apply"), kExitUsage);
    unsigned jobs = kDefaultJobs;
    // --jobs is optional; a given value must parse and lie in range, and without it the default
    // stays.
    if (auto value = args.Value("--jobs"); value && !ParseJobs(*value, jobs))
        return Fail("apply", "--jobs takes a number from 1 to " + std::to_string(kMostJobs), kExitUsage);
    const bool check = args.Has("--check");
    const bool asJson = args.Has("--json");

    // The whole state is read and checked before any unit is asked anything.
    const std::string statePath = args.Positionals()[0];
    std::string text, reason;
    std::vector<uint8_t> bytes;
    // Any read failure, a missing file included, ends the command with the usage exit status.
    if (platform::ReadWholeFile(statePath, bytes, reason) != platform::FileRead::Ok)
        return Fail("apply", "cannot read " + statePath + ": " + reason, kExitUsage);
    text.assign(bytes.begin(), bytes.end());
    ApplyState state;
    std::string error;
    // A state file that fails to parse stops the command before any scan.
    if (!ParseApplyState(text, statePath, state, error)) return Fail("apply", error, kExitUsage);

    std::vector<DeviceInfo> units;
    std::vector<std::string> missing;
    int status = kExitOk;
    // A protected unit is listed as well: an entry's password_env may open it.
    if (!ScanFleet("apply", args, units, missing, status, true)) return status;
    if (units.empty()) return Fail("apply", "no LAN unit answered the scan", kExitFailed);

    std::vector<UnitPlan> plans;
    std::vector<bool> entryUsed(state.entries.size(), false);
    for (const DeviceInfo& unit : units) {
        // AssignmentsFor gives the unit's values from the state; the loop below only finds which
        // entries matched and the last of them that carries a password_env.
        UnitPlan plan{unit, AssignmentsFor(state, unit)};
        for (size_t e = 0; e < state.entries.size(); ++e) {
            if (!state.entries[e].match.Matches(unit)) continue;
            // An entry counts as used when it matches any scanned unit, even one whose plan is
            // dropped below for having no assignments.
            entryUsed[e] = true;
            if (state.entries[e].passwordEnv) plan.passwordEntry = &state.entries[e];
        }
        if (!plan.assignments.empty()) plans.push_back(std::move(plan));
    }
    // The state file lines of entries that matched no unit; they are warned about on stderr and
    // listed in the JSON output, and they do not change the exit status.
    std::vector<int> unmatched;
    for (size_t e = 0; e < state.entries.size(); ++e)
        if (!entryUsed[e]) unmatched.push_back(state.entries[e].line);
    for (int line : unmatched)
        std::fprintf(stderr, "zbrv apply: %s:%d: the entry matches no unit\n", statePath.c_str(), line);

    // The units are taken one password at a time: the code goes into every datagram.
    std::map<std::optional<std::string>, std::vector<size_t>> byPassword;
    // std::optional orders nullopt before any string, so units on the command's own password form
    // the first group; units whose variables hold the same value share a group.
    for (size_t i = 0; i < plans.size(); ++i) {
        std::optional<std::string> password;
        if (const StateEntry* entry = plans[i].passwordEntry) {
            const char* value = std::getenv(entry->passwordEnv->c_str());
            // An unset password_env variable stops the whole command before any unit is touched.
            if (!value)
                return Fail("apply",
                            statePath + ":" + std::to_string(entry->line) + ": the environment variable " +
                                *entry->passwordEnv + " (password_env) is not set",
                            kExitUsage);
            password = value;
        }
        byPassword[password].push_back(i);
    }

    std::vector<std::string> labels;
    for (const UnitPlan& plan : plans) labels.push_back(plan.unit.MacText());
    // The live block is used only for terminal output without --json.
    FleetDisplay display(labels, !asJson && OnTerminal());
    const bool live = display.Live();
    if (live)
        for (size_t i = 0; i < plans.size(); ++i) display.Set(i, "waiting");
    std::vector<ApplyOutcome> outcomes(plans.size());
    // The command's own password, used for units whose plan names no password_env.
    const std::string ownPassword = UnitPassword();
    for (const auto& group : byPassword) {
        const std::vector<size_t>& indexes = group.second;
        // value_or returns a string by value; binding it to a const reference keeps it alive for
        // the whole group.
        const std::string& taken = group.first.value_or(ownPassword);
        // An empty password sets code 0; any other sets its PasswordCode.
        SetGlobalPasswordCode(taken.empty() ? 0 : PasswordCode(taken));
        RunPerUnit(indexes.size(), jobs, [&](size_t n) {
            const size_t i = indexes[n];
            outcomes[i] = ApplyToUnit(plans[i].unit, plans[i].assignments, check);
            // ReasonText gets the password that was actually used, so the advice can tell a
            // missing password from a wrong one.
            outcomes[i].error = ReasonText(outcomes[i].error, plans[i].passwordEntry, taken);
            // With --json nothing is printed per unit; the whole report follows after all groups.
            if (asJson) return;
            const ApplyOutcome& outcome = outcomes[i];
            std::string line =
                check && outcome.result == ApplyResult::Changed ? "would change" : ResultName(outcome.result);
            if (outcome.result == ApplyResult::Failed) line += ": " + outcome.error;
            // A terminal's block keeps one line per unit; the fields follow it at the end.
            if (live && !outcome.changes.empty())
                line += " (" + std::to_string(outcome.changes.size()) +
                        (outcome.changes.size() == 1 ? " field)" : " fields)");
            else
                for (const FieldChange& change : outcome.changes) line += "\n    " + ChangeText(change);
            display.Set(i, line, true);
        });
    }
    display.Finish();
    // The code of the command's own password is set again once every group has run.
    SetGlobalPasswordCode(ownPassword.empty() ? 0 : PasswordCode(ownPassword));
    // The live block only showed counts, so each unit's field list is printed here after the
    // display finished.
    if (live)
        for (size_t i = 0; i < plans.size(); ++i) {
            if (outcomes[i].changes.empty()) continue;
            std::printf("%s %s:\n", plans[i].unit.MacText().c_str(), check ? "would change" : "changed");
            for (const FieldChange& change : outcomes[i].changes) std::printf("    %s\n", ChangeText(change).c_str());
        }

    std::map<ApplyResult, int> counts;
    // counts[...] creates a zero entry for any absent result, so the summary always shows all
    // three numbers.
    for (const ApplyOutcome& outcome : outcomes) ++counts[outcome.result];
    if (asJson) {
        json list = json::array();
        for (size_t i = 0; i < plans.size(); ++i) {
            const DeviceInfo& unit = plans[i].unit;
            json entry = {{"mac", unit.MacText()},
                          {"address", unit.AddressText()},
                          {"name", unit.Info("SYSNAME")},
                          {"product", ProductText(unit)},
                          {"result", ResultName(outcomes[i].result)}};
            json changes = json::array();
            for (const FieldChange& change : outcomes[i].changes)
                changes.push_back({{"field", change.field}, {"was", change.was}, {"now", change.now}});
            entry["changes"] = changes;
            if (outcomes[i].result == ApplyResult::Failed) entry["error"] = outcomes[i].error;
            list.push_back(entry);
        }
        std::cout << json{{"state", statePath},
                          {"check", check},
                          {"units", list},
                          {"unmatched_entries", unmatched},
                          {"ok", counts[ApplyResult::Ok]},
                          {"changed", counts[ApplyResult::Changed]},
                          {"failed", counts[ApplyResult::Failed]}}
                         .dump(2)
                  << "\n";
    } else {
        std::printf("%s: %d ok, %d %s, %d failed%s\n", UnitCount(plans.size()).c_str(), counts[ApplyResult::Ok],
                    counts[ApplyResult::Changed], check ? "would change" : "changed", counts[ApplyResult::Failed],
                    check ? " (--check: nothing was written)" : "");
    }
    // Any failed unit gives kExitFailed after the full report was printed; unmatched entries alone
    // do not.
    if (counts[ApplyResult::Failed] != 0)
        return Fail("apply", std::to_string(counts[ApplyResult::Failed]) + " of " + UnitCount(plans.size()) + " failed",
                    kExitFailed);
    return kExitOk;
}

}  // namespace zbrv::cli
