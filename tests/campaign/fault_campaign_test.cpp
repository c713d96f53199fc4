// Whole zbrv operations over the LAN link against emulated units on a poor network: lost
// requests and answers, doubled answers and answers that arrive during the next exchange.
// After every operation the units' memory is compared with what the operation claims:
// a success must have read the unit's values or left exactly the written bytes, a failure
// must say why and must not have written outside its own fields. ZBRV_CAMPAIGN_TRIALS sets
// the runs per operation and loss rate (scripts/fault-campaign.sh runs the long form).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "firmware/tcf_file.h"
#include "link/answer_wait.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"
#include "platform/clock.h"
#include "sim/udp_server.h"

namespace zbrv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCampaignAnswerWaitMs = 40;
const char* const kLossRates[] = {"10", "30", "50"};

// The units on each server, by role.
enum Role : size_t {
    kGetUnit,
    kSetUnit,
    kLoadSameUnit,
    kLoadOtherUnit,
    kProfileUnit,
    kKsbUnitA,
    kKsbUnitB,
    kFlashUnit,
    kRebootUnit,  // restarts in the middle of a load's writes
    kRoles
};

sim::UnitSpec SpecFor(size_t role) {
    sim::UnitSpec unitSpec;
    unitSpec.label = "campaign " + std::to_string(role);
    unitSpec.preset = role == kLoadOtherUnit ? "old" : "moved";
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x0C, static_cast<uint8_t>(role + 1)};
    unitSpec.restartDelayMs = 300;
    unitSpec.bootApplicationStart = 0x10000;
    // KSB units report their group, which is how a group change is confirmed.
    if (role == kKsbUnitA || role == kKsbUnitB) unitSpec.info = {{"GROUP", "0"}};
    return unitSpec;
}

// The fields the set operation writes, with two sets of values it alternates between.
const char* const kSetFields[] = {"m_Display.disp[0].f1.b", "m_Gpi.gpiTime[2].l"};
const char* const kSetValues[2][2] = {{"5", "0x11223344"}, {"9", "0x55667788"}};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    double ms = 0;
};

struct Tally {
    int runs = 0;
    int ok = 0;
    int wrongSuccess = 0;
    int silentFailure = 0;
    double ms = 0;
    std::map<std::string, int> reasons;  // the message of each failure, on one line
};

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint16_t U16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }

// Where a field lies in a unit's own record.
std::set<size_t> FieldBytesInRecord(const Bytes& record, const std::string& path) {
    const auto field = FindField(path);
    std::set<size_t> at;
    if (!field) return at;
    const size_t start = U16(record, field->tableEntry) + field->offsetInSection;
    for (size_t i = 0; i < field->width; ++i) at.insert(start + i);
    return at;
}

// m_Head byte 7: the active profile, whose bit 7 the unit itself sets when its
// configuration changes after a profile was loaded.
size_t ActiveProfileByte(const Bytes& record) { return U16(record, 7) + 7; }

std::set<size_t> Differences(const Bytes& a, const Bytes& b) {
    std::set<size_t> at;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.insert(i);
    return at;
}

// The sections of a configuration record as its own table places them: first byte and
// one past the last.
std::vector<std::pair<size_t, size_t>> Sections(const Bytes& record) {
    std::vector<std::pair<size_t, size_t>> sections;
    if (record.size() <= kSetupTableSizeOffset) return sections;
    const size_t tableEnd = kSetupTableSizeOffset + record[kSetupTableSizeOffset];
    for (const SetupTableEntry& entry : kSetupTable) {
        if (!entry.section || entry.offset + 2u > std::min(tableEnd, record.size())) continue;
        const size_t at = U16(record, entry.offset);
        if (at == 0 || at >= record.size()) continue;
        const bool word = Layout(*entry.section).sizeField == SizeField::Word;
        const size_t size = word ? U16(record, at) : record[at];
        sections.emplace_back(at, std::min(record.size(), at + size));
    }
    return sections;
}

class FaultCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("zbrv-campaign-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        settings_ = (dir_ / "settings.ini").string();
        for (size_t role = 0; role < kRoles; ++role) {
            poor_.AddUnit(std::make_shared<sim::Unit>(SpecFor(role)));
            clean_.AddUnit(std::make_shared<sim::Unit>(SpecFor(role)));
        }
        sim::UdpServerOptions options;
        options.port = 0;
        ASSERT_TRUE(poor_.Start(options)) << poor_.Error();
        ASSERT_TRUE(clean_.Start(options)) << clean_.Error();
        if (const char* trials = std::getenv("ZBRV_CAMPAIGN_TRIALS")) trials_ = std::max(1, std::atoi(trials));
    }
    void TearDown() override {
        poor_.Stop();
        clean_.Stop();
        std::filesystem::remove_all(dir_);
    }

    Outcome Zbrv(std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings_});
        Outcome outcome;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        outcome.status = cli::RunCli(args);
        outcome.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::fflush(nullptr);
        outcome.out = ::testing::internal::GetCapturedStdout();
        outcome.err = ::testing::internal::GetCapturedStderr();
        return outcome;
    }
    static std::string Udp(const sim::UdpUnitServer& server, size_t role) { return "udp:" + server.HostText(role); }
    static std::string MacText(const sim::UdpUnitServer& server, size_t role) {
        const auto mac = server.UnitAt(role)->Mac();
        char text[13];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        return text;
    }
    Bytes Record(size_t role) const { return poor_.UnitAt(role)->ConfigRecord(); }

    void SetLoss(const std::string& loss, uint32_t seed) {
        sim::Faults faults;
        faults.lossPercent = static_cast<uint8_t>(std::stoi(loss));
        faults.duplicatePercent = 10;
        faults.stalePercent = 10;
        for (size_t role = 0; role < kRoles; ++role) {
            faults.seed = seed * 100 + static_cast<uint32_t>(role);
            faults.rebootAfterWrites = role == kRebootUnit ? 4 : 0;
            poor_.UnitAt(role)->SetFaults(faults);
        }
    }

    // Counts one run; a failure must say why on standard error.
    void Count(const std::string& operation, const std::string& loss, const Outcome& outcome, bool correct,
               const std::string& what) {
        Tally& tally = tallies_[{operation, loss}];
        ++tally.runs;
        tally.ms += outcome.ms;
        if (outcome.status == 0) {
            ++tally.ok;
            if (!correct) ++tally.wrongSuccess;
            EXPECT_TRUE(correct) << operation << " at " << loss << "% loss reported success: " << what << "\n"
                                 << outcome.out << outcome.err;
            return;
        }
        if (outcome.err.empty()) ++tally.silentFailure;
        // The message after the question and progress lines, on one line.
        const size_t progressEnd = outcome.err.rfind("%\n");
        std::string text = outcome.err.substr(progressEnd == std::string::npos ? 0 : progressEnd + 2);
        if (text.find("(answered yes") != std::string::npos) text = text.substr(text.find(")\n") + 2);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::replace(text.begin(), text.end(), '\n', ' ');
        ++tally.reasons[text.substr(0, 120)];
        EXPECT_FALSE(outcome.err.empty()) << operation << " at " << loss << "% loss failed without a word";
        EXPECT_TRUE(correct) << operation << " at " << loss << "% loss failed and " << what << "\n" << outcome.err;
    }

    void PrintTable() const {
        std::printf("%-14s %5s %8s %8s %7s %7s %10s\n", "operation", "loss", "success", "rate", "wrong", "silent",
                    "ms/run");
        for (const auto& [key, tally] : tallies_)
            std::printf("%-14s %4s%% %4d/%-3d %7.0f%% %7d %7d %10.0f\n", key.first.c_str(), key.second.c_str(),
                        tally.ok, tally.runs, 100.0 * tally.ok / tally.runs, tally.wrongSuccess, tally.silentFailure,
                        tally.ms / tally.runs);
        for (const auto& [key, tally] : tallies_)
            for (const auto& [reason, count] : tally.reasons)
                std::printf("  %s at %s%%: %d x %s\n", key.first.c_str(), key.second.c_str(), count, reason.c_str());
    }
    double SuccessRate(const std::string& operation, const std::string& loss) const {
        const auto it = tallies_.find({operation, loss});
        return it == tallies_.end() || it->second.runs == 0 ? 0.0 : double(it->second.ok) / it->second.runs;
    }

    std::filesystem::path dir_;
    std::string settings_;
    sim::UdpUnitServer poor_;   // the units under test
    sim::UdpUnitServer clean_;  // the same units on a perfect network: what each operation should leave
    int trials_ = 1;
    std::map<std::pair<std::string, std::string>, Tally> tallies_;
};

TEST_F(FaultCampaign, OperationsUnderLossNeverSucceedWronglyNorFailSilently) {
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    ScopedAnswerWait shortWait(kCampaignAnswerWaitMs);

    // What a perfect network gives: the values of the read-only unit, its saved file, and
    // what loading that file does to a unit of either layout.
    std::vector<std::string> getArgs{"get", Udp(clean_, kGetUnit)};
    for (const char* field : kSetFields) getArgs.push_back(field);
    getArgs.push_back("m_System.name");
    const Outcome truth = Zbrv(getArgs);
    ASSERT_EQ(truth.status, 0) << truth.err;
    const std::string savedFile = (dir_ / "source.tci").string();
    ASSERT_EQ(Zbrv({"save", Udp(clean_, kGetUnit), savedFile}).status, 0);
    struct LoadReference {
        size_t role;
        Bytes loaded;
        std::set<size_t> written;
    };
    std::vector<LoadReference> loads;
    for (size_t role : {kLoadSameUnit, kLoadOtherUnit}) {
        const Bytes before = clean_.UnitAt(role)->ConfigRecord();
        const Outcome load = Zbrv({"load", Udp(clean_, role), savedFile, "--yes"});
        ASSERT_EQ(load.status, 0) << load.err;
        const Bytes after = clean_.UnitAt(role)->ConfigRecord();
        loads.push_back({role, after, Differences(before, after)});
    }
    // The same layout as the first load target: the same bytes are written.
    loads.push_back({kRebootUnit, loads.front().loaded, loads.front().written});
    const Outcome group = Zbrv({"ksb", "group", "7", "--yes", "--mac", MacText(clean_, kKsbUnitA), "--no-usb",
                                "--no-broadcast", "--host", clean_.HostText(kKsbUnitA)});
    ASSERT_EQ(group.status, 0) << group.err;
    ASSERT_EQ(clean_.UnitAt(kKsbUnitA)->State().group, "7");

    uint32_t seed = 1;
    for (const std::string loss : kLossRates) {
        for (int trial = 0; trial < trials_; ++trial, ++seed) {
            SetLoss(loss, seed);
            getArgs[1] = Udp(poor_, kGetUnit);

            // Reading: the values printed are the unit's, and nothing is written.
            {
                const Bytes before = Record(kGetUnit);
                const Outcome get = Zbrv(getArgs);
                const bool same = Record(kGetUnit) == before;
                Count("get", loss, get, same && (get.status != 0 || get.out == truth.out),
                      same ? "printed other values" : "changed the unit");
            }

            // Writing two fields: exactly their bytes change, to the values asked for.
            {
                const auto& values = kSetValues[trial % 2];
                std::vector<std::string> args{"set", ""};
                for (size_t f = 0; f < std::size(kSetFields); ++f)
                    args.push_back(std::string(kSetFields[f]) + "=" + values[f]);
                args[1] = Udp(clean_, kSetUnit);
                ASSERT_EQ(Zbrv(args).status, 0);
                const Bytes wanted = clean_.UnitAt(kSetUnit)->ConfigRecord();
                const Bytes before = Record(kSetUnit);
                std::set<size_t> fields;
                for (const char* field : kSetFields) fields.merge(FieldBytesInRecord(before, field));
                args[1] = Udp(poor_, kSetUnit);
                const Outcome set = Zbrv(args);
                const Bytes after = Record(kSetUnit);
                bool outsideUntouched = true;
                bool fieldsWritten = true;
                std::string wrong;
                for (size_t at = 0; at < after.size(); ++at) {
                    if (at == ActiveProfileByte(after)) continue;
                    if (fields.count(at) == 0 && after[at] != before[at]) {
                        outsideUntouched = false;
                        wrong += " @" + std::to_string(at) + ":" + std::to_string(before[at]) + "->" +
                                 std::to_string(after[at]);
                    }
                    if (fields.count(at) != 0 && after[at] != wanted[at]) fieldsWritten = false;
                }
                Count(
                    "set", loss, set, outsideUntouched && (set.status != 0 || fieldsWritten),
                    outsideUntouched ? "left other values in the fields" : "changed bytes outside its fields:" + wrong);
            }

            // Saving: the file holds the unit's record, or there is no file.
            {
                const std::string file = (dir_ / ("saved-" + loss + "-" + std::to_string(trial) + ".tci")).string();
                const Outcome save = Zbrv({"save", Udp(poor_, kGetUnit), file});
                const bool exists = std::filesystem::exists(file);
                bool correct = save.status == 0 ? exists && FileBytes(file) == FileBytes(savedFile) : !exists;
                Count("save", loss, save, correct, exists ? "wrote another file" : "left no file");
            }

            // Loading into a unit of the same and of another layout: success leaves what a
            // perfect network leaves; a failure writes nothing but the file's values.
            for (const LoadReference& reference : loads) {
                const Bytes before = Record(reference.role);
                const Outcome load = Zbrv({"load", Udp(poor_, reference.role), savedFile, "--yes"});
                const Bytes after = Record(reference.role);
                bool correct = true;
                std::string wrong;
                for (size_t at = 0; at < after.size(); ++at) {
                    if (at == ActiveProfileByte(after)) continue;
                    const bool written = reference.written.count(at) != 0;
                    if ((load.status == 0 && after[at] != (written ? reference.loaded[at] : before[at])) ||
                        (after[at] != before[at] && (!written || after[at] != reference.loaded[at]))) {
                        correct = false;
                        wrong += " @" + std::to_string(at) + ":" + std::to_string(before[at]) + "->" +
                                 std::to_string(after[at]) + "(file " + std::to_string(reference.loaded[at]) + ")";
                    }
                }
                // Whole sections only: a section holds all of the file's new bytes or none.
                for (const auto& [first, end] : Sections(after)) {
                    bool some = false;
                    bool all = true;
                    for (size_t at = first; at < end; ++at) {
                        if (at == ActiveProfileByte(after) || reference.written.count(at) == 0) continue;
                        if (after[at] == reference.loaded[at])
                            some = true;
                        else
                            all = false;
                    }
                    if (some && !all) {
                        correct = false;
                        wrong += " half-written section at " + std::to_string(first);
                    }
                }
                const char* name = reference.role == kLoadSameUnit    ? "load"
                                   : reference.role == kLoadOtherUnit ? "load-other"
                                                                      : "load-reboot";
                Count(name, loss, load, correct, "left bytes that the file does not hold:" + wrong);
                clock.Advance(1000);  // a unit that restarted is back for the next run
            }

            // Profiles: a stored profile is the unit's record; a loaded one becomes it.
            {
                const std::string unit = Udp(poor_, kProfileUnit);
                const Outcome store = Zbrv({"profile", unit, "store", "2", "--comment", "campaign " + loss});
                const auto stored = poor_.UnitAt(kProfileUnit)->StoredProfile(2);
                Count("profile-store", loss, store, store.status != 0 || stored == Record(kProfileUnit),
                      "stored another record");
                if (!stored.empty()) {
                    const Outcome load = Zbrv({"profile", unit, "load", "2", "--yes"});
                    const Bytes after = Record(kProfileUnit);
                    std::set<size_t> differ = Differences(after, stored);
                    differ.erase(ActiveProfileByte(after));
                    Count("profile-load", loss, load, load.status != 0 || differ.empty(), "left another record");
                }
            }

            // A KSB group on two units at once, another group each run.
            {
                const std::string group = std::to_string(7 + trial % 2);
                const Outcome ksb = Zbrv({"ksb", "group", group, "--yes", "--mac", MacText(poor_, kKsbUnitA), "--mac",
                                          MacText(poor_, kKsbUnitB), "--no-usb", "--no-broadcast", "--host",
                                          poor_.HostText(kKsbUnitA), "--host", poor_.HostText(kKsbUnitB)});
                const bool both =
                    poor_.UnitAt(kKsbUnitA)->State().group == group && poor_.UnitAt(kKsbUnitB)->State().group == group;
                Count("ksb-group", loss, ksb, ksb.status != 0 || both, "left a unit in another group");
            }

            // A flash update: the unit runs the new image, or it can take the update again.
            {
                TcfContents contents;
                contents.deviceType = 64;
                contents.version = static_cast<uint16_t>(0x0C00 + seed % 100);
                contents.appStart = 0x10010;
                contents.flash1.resize(1000);
                for (size_t i = 0; i < contents.flash1.size(); ++i)
                    contents.flash1[i] = static_cast<uint8_t>(i * 7 + seed);
                const std::string file = (dir_ / "update.tcf").string();
                const Bytes bytes = ComposeTcf(contents);
                std::ofstream(file, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                const std::shared_ptr<sim::Unit> unit = poor_.UnitAt(kFlashUnit);
                const std::vector<std::string> args{"flash", Udp(poor_, kFlashUnit), file, "--yes"};
                const Outcome flash = Zbrv(args);
                const auto runsNewImage = [&] {
                    const sim::UnitState state = unit->State();
                    return !state.inBootLoader && state.firmwareVersion == contents.version &&
                           unit->ReadFlash(contents.appStart, contents.flash1.size()) == contents.flash1;
                };
                bool correct = runsNewImage();
                std::string what = "left another image";
                if (flash.status != 0) {
                    // The operator tries again a little later, on a good network.
                    unit->SetFaults({});
                    clock.Advance(10'000);
                    const Outcome again = Zbrv(args);
                    correct = again.status == 0 && runsNewImage();
                    what = "left a unit that cannot take the update again:\n" + again.err;
                }
                Count("flash", loss, flash, correct, what);
            }
        }
    }
    PrintTable();
    if (trials_ >= 10) {
        for (const char* operation : {"get", "set", "save", "load", "load-other"})
            EXPECT_GE(SuccessRate(operation, "30"), 0.9) << operation << " at 30% loss";
    }
}

}  // namespace
}  // namespace zbrv
