// zbrv backup, zbrv apply and zbrv flash on many units, end to end: the built program against simulated
// LAN units on loopback addresses, each named as a listed host (nothing is broadcast).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "cli/zbrv_runner.h"
#include "firmware/tcf_file.h"
#include "sim/udp_server.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector, so
// comparisons fail instead of throwing.
std::vector<uint8_t> Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives 0 when stat fails. Tests compare inodes to tell a file left in place (same inode) from one
// replaced by a new file (new inode).
ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Units differ only in the last MAC byte, their SYSNAME ("Unit 2" for last = 2) and, when given,
// the product. Firmware 0x0311 is what the index later shows as "3.17".
sim::UnitSpec FleetUnit(uint8_t last, uint8_t product = 64) {
    sim::UnitSpec unitSpec;
    unitSpec.link = sim::Link::Lan;
    unitSpec.preset = "moved";
    unitSpec.product = product;
    unitSpec.firmware = 0x0311;
    unitSpec.bootApplicationStart = 0x10000;
    unitSpec.restartDelayMs = 50;
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x07, last};
    unitSpec.info = {{"SYSNAME", "Unit " + std::to_string(last)}};
    return unitSpec;
}

// Twelve upper-case hex digits with no separators, as zbrv names units and backup files: last = 2
// gives "025A42000702". The buffer holds those twelve characters plus the terminator.
std::string MacOf(uint8_t last) {
    char text[16];
    std::snprintf(text, sizeof text, "025A420007%02X", last);
    return text;
}

// A few units served on 127.0.0.2 and up, and a scratch directory with a settings file.
class Fleet : public ::testing::Test {
protected:
    // Units are added in the order given before the server starts, so units_[i] is the unit that
    // HostText(i) names; the tests depend on that pairing.
    void Serve(const std::vector<sim::UnitSpec>& specs) {
        for (const sim::UnitSpec& unitSpec : specs) {
            units_.push_back(std::make_shared<sim::Unit>(unitSpec));
            server_.AddUnit(units_.back());
        }
        sim::UdpServerOptions options;
        options.port = 0;
        ASSERT_TRUE(server_.Start(options)) << server_.Error();
    }
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zbrv-fleet-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run with the same process id and test name, so backup
        // counts start from an empty directory.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        server_.Stop();
        fs::remove_all(dir_);
    }

    // zbrv COMMAND ARGS... with every served unit as a listed host (and `extra` more).
    test::RunResult Run(std::vector<std::string> args, const std::vector<std::string>& extraHosts = {}) {
        // The command's own arguments come first; --no-usb and --no-broadcast limit zbrv to the
        // hosts listed after them.
        std::vector<std::string> all{"--settings", (dir_ / "s.ini").string()};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--no-usb", "--no-broadcast"});
        for (size_t i = 0; i < server_.UnitCount(); ++i) all.insert(all.end(), {"--host", server_.HostText(i)});
        for (const std::string& host : extraHosts) all.insert(all.end(), {"--host", host});
        return test::RunZbrv(all);
    }
    test::RunResult RunPlain(std::vector<std::string> args) {
        // No host options are added: these commands name a single unit or a file themselves.
        args.insert(args.begin(), {"--settings", (dir_ / "s.ini").string()});
        return test::RunZbrv(args);
    }

    // The units of a --json answer by MAC.
    static std::map<std::string, json> ByMac(const std::string& out) {
        std::map<std::string, json> units;
        // Parsing without exceptions turns output that is not JSON into a discarded value, so the
        // map stays empty and the size check fails with the output shown.
        const json answer = json::parse(out, nullptr, false);
        if (!answer.is_object()) return units;
        // Units are keyed by MAC, so the checks do not depend on the order in which parallel jobs
        // finish.
        for (const json& unit : answer["units"]) units[unit["mac"].get<std::string>()] = unit;
        return units;
    }

    fs::path dir_;
    std::vector<std::shared_ptr<sim::Unit>> units_;
    sim::UdpUnitServer server_;
};

TEST_F(Fleet, BackupSavesEachUnitThenRewritesOnlyWhatChanged) {
    Serve({FleetUnit(1), FleetUnit(2), FleetUnit(3)});
    const fs::path backup = dir_ / "backup";

    // Two jobs for three units, so at least one job handles more than one unit.
    test::RunResult first = Run({"backup", backup.string(), "--jobs", "2"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("3 units: 3 saved, 0 unchanged, 0 changed, 0 failed"), std::string::npos) << first.out;
    // The very bytes zbrv save writes.
    ASSERT_EQ(RunPlain({"save", "udp:" + server_.HostText(1), (dir_ / "one.tci").string()}).status, 0);
    // HostText(1) is the second unit, MacOf(2): its backup file must equal, byte for byte, what
    // zbrv save writes.
    EXPECT_EQ(Slurp(backup / (MacOf(2) + ".tci")), Slurp(dir_ / "one.tci"));

    const json index = json::parse(Slurp(backup / "index.json"));
    ASSERT_EQ(index["units"].size(), 3u);
    // The second index entry belongs to the second listed unit, MacOf(2).
    const json& entry = index["units"][1];
    EXPECT_EQ(entry["mac"], MacOf(2));
    EXPECT_EQ(entry["name"], "Unit 2");
    EXPECT_EQ(entry["firmware"], "3.17");
    EXPECT_EQ(entry["address"], server_.HostText(1));
    EXPECT_EQ(entry["file"], MacOf(2) + ".tci");
    EXPECT_FALSE(entry["product"].get<std::string>().empty());
    // Only the length of the time text is checked, not its value.
    EXPECT_EQ(entry["time"].get<std::string>().size(), 20u) << entry["time"];

    std::map<std::string, ino_t> inodes;
    // Inodes are taken before the third unit (HostText(2), MacOf(3)) is renamed, so the next
    // backup can be checked for which files it replaced.
    for (uint8_t last : {1, 2, 3}) inodes[MacOf(last)] = InodeOf(backup / (MacOf(last) + ".tci"));
    ASSERT_EQ(RunPlain({"set", "udp:" + server_.HostText(2), "m_System.name=Lobby"}).status, 0);

    test::RunResult second = Run({"backup", backup.string(), "--json"});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    std::map<std::string, json> units = ByMac(second.out);
    ASSERT_EQ(units.size(), 3u) << second.out;
    EXPECT_EQ(units[MacOf(1)]["result"], "unchanged");
    EXPECT_EQ(units[MacOf(2)]["result"], "unchanged");
    // Only the third unit was renamed, so only its record differs from the file saved by the first
    // backup.
    EXPECT_EQ(units[MacOf(3)]["result"], "changed");
    // The unit also marks its active profile as edited: that is a change of its record too.
    std::map<std::string, json> changes;
    for (const json& change : units[MacOf(3)]["changes"]) changes[change["field"].get<std::string>()] = change;
    ASSERT_TRUE(changes.count("m_System.name")) << second.out;
    EXPECT_EQ(changes["m_System.name"]["was"], "Unit 3");
    EXPECT_EQ(changes["m_System.name"]["now"], "Lobby");
    // Unchanged files are left alone; a changed one is replaced and holds the new name.
    EXPECT_EQ(InodeOf(backup / (MacOf(1) + ".tci")), inodes[MacOf(1)]);
    EXPECT_EQ(InodeOf(backup / (MacOf(2) + ".tci")), inodes[MacOf(2)]);
    EXPECT_NE(InodeOf(backup / (MacOf(3) + ".tci")), inodes[MacOf(3)]);
    const test::RunResult name = RunPlain({"get", (backup / (MacOf(3) + ".tci")).string(), "m_System.name"});
    // The backup file itself can be read by zbrv get, and it shows the name set on the unit.
    EXPECT_EQ(name.out, "m_System.name=Lobby\n");

    // The text form names the changed field as zbrv diff does, numbers with their captions.
    ASSERT_EQ(RunPlain({"set", "udp:" + server_.HostText(0), "m_System.name=Studio", "m_System.timeSource=3"}).status,
              0);
    test::RunResult third = Run({"backup", backup.string()});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find("m_System.name: Unit 1 -> Studio"), std::string::npos) << third.out;
    EXPECT_NE(third.out.find("m_System.timeSource: "), std::string::npos) << third.out;
    EXPECT_NE(third.out.find(" -> 3 (Serial: KSB Slave)"), std::string::npos) << third.out;
    // The third unit's file already holds "Lobby" from the second backup, so this run counts it as
    // unchanged.
    EXPECT_NE(third.out.find("3 units: 0 saved, 2 unchanged, 1 changed, 0 failed"), std::string::npos) << third.out;
}

TEST_F(Fleet, BackupGoesOnPastUnitsThatFailAndSaysWhy) {
    sim::UnitSpec silent = FleetUnit(3);
    Serve({FleetUnit(1), FleetUnit(2), silent});
    sim::Faults mute;
    mute.dropAll = true;
    // dropAll makes the third unit answer nothing at all.
    units_[2]->SetFaults(mute);
    const fs::path backup = dir_ / "backup";

    test::RunResult result =
        Run({"backup", backup.string(), "--json", "--mac", MacOf(1), "--mac", MacOf(2), "--mac", MacOf(3)});
    // One failed unit makes the whole run exit with 1, while the other units are still saved.
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    std::map<std::string, json> units = ByMac(result.out);
    ASSERT_EQ(units.size(), 3u) << result.out;
    EXPECT_EQ(units[MacOf(1)]["result"], "saved");
    EXPECT_EQ(units[MacOf(2)]["result"], "saved");
    EXPECT_EQ(units[MacOf(3)]["result"], "failed");
    EXPECT_FALSE(units[MacOf(3)]["error"].get<std::string>().empty());
    EXPECT_TRUE(fs::exists(backup / (MacOf(1) + ".tci")));
    EXPECT_FALSE(fs::exists(backup / (MacOf(3) + ".tci")));
    // The index lists only the two units that were saved.
    EXPECT_EQ(json::parse(Slurp(backup / "index.json"))["units"].size(), 2u);
}

// A flash update file for product 64 whose image the units do not run yet.
fs::path WriteUpdateFile(const fs::path& dir, std::vector<uint8_t>& image) {
    TcfContents contents;
    contents.deviceType = 64;
    contents.version = 0x0C05;
    contents.appStart = 0x10010;
    contents.flash1.resize(1000);
    for (size_t i = 0; i < contents.flash1.size(); ++i) contents.flash1[i] = static_cast<uint8_t>(i * 7 + 3);
    image = contents.flash1;
    const fs::path file = dir / "update.tcf";
    const std::vector<uint8_t> bytes = ComposeTcf(contents);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

TEST_F(Fleet, FlashUpdatesEveryFittingUnitAndSkipsTheRest) {
    // The third unit has product 10 while the file is for product 64, so it is skipped; the fourth
    // is served but not named by --mac.
    Serve({FleetUnit(1), FleetUnit(2), FleetUnit(3, 10), FleetUnit(4)});
    std::vector<uint8_t> image;
    const fs::path file = WriteUpdateFile(dir_, image);

    // Without a terminal nobody confirms: nothing reaches any unit.
    test::RunResult refused = Run({"flash", file.string(), "--all"});
    // With no terminal and no --yes the run is refused before any unit is touched: no unit has
    // restarted.
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    for (const auto& unit : units_) EXPECT_EQ(unit->State().restarts, 0u);

    test::RunResult result =
        Run({"flash", file.string(), "--mac", MacOf(1), "--mac", MacOf(2), "--mac", MacOf(3), "--jobs", "3", "--yes"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("updated: 2"), std::string::npos) << result.out;
    // Skipped units are listed under their count, each indented by two spaces and beginning with
    // its MAC.
    EXPECT_NE(result.out.find("skipped: 1\n  " + MacOf(3)), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("the file is for "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("failed: 0"), std::string::npos) << result.out;
    for (size_t i : {0, 1}) {
        EXPECT_EQ(units_[i]->ReadFlash(0x10010, image.size()), image) << i;
        EXPECT_EQ(units_[i]->State().firmwareVersion, 0x0C05) << i;
    }
    EXPECT_EQ(units_[2]->State().firmwareVersion, 0x0311);
    EXPECT_EQ(units_[3]->State().firmwareVersion, 0x0311) << "a unit not named stays as it was";

    // Units running the file's image are skipped, unless forced.
    const size_t requestsBefore = units_[0]->Requests().size();
    test::RunResult again = Run({"flash", file.string(), "--all", "--yes"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    // Only the fourth unit is new to the image: the first two already run it and the third does
    // not fit the file.
    EXPECT_NE(again.out.find("updated: 1\n  " + MacOf(4)), std::string::npos) << again.out;
    // 0x0C05, the file's version, is reported as firmware 12.5.
    EXPECT_NE(again.out.find(MacOf(1) + " (" + server_.HostText(0) + "): already runs firmware 12.5"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(units_[3]->State().firmwareVersion, 0x0C05);
    const size_t restarts = units_[0]->State().restarts;
    // --force flashes the first unit again although it already runs the image, which shows as a
    // further restart.
    test::RunResult forced = Run({"flash", file.string(), "--mac", MacOf(1), "--force", "--yes"});
    EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
    EXPECT_NE(forced.out.find("updated: 1"), std::string::npos) << forced.out;
    EXPECT_GT(units_[0]->State().restarts, restarts);
    EXPECT_GT(units_[0]->Requests().size(), requestsBefore);
}

TEST_F(Fleet, AUnitDyingMidUpdateAndALossyUnitChangeNothingForTheOthers) {
    std::vector<sim::UnitSpec> specs;
    // Twenty units with --jobs 20 flash in parallel, so one unit's failure and another's losses
    // overlap with all the other updates.
    for (uint8_t last = 1; last <= 20; ++last) specs.push_back(FleetUnit(last));
    Serve(specs);
    std::vector<uint8_t> image;
    const fs::path file = WriteUpdateFile(dir_, image);
    sim::Faults lossy;
    lossy.lossPercent = 10;
    // A fixed seed makes the 10% packet loss repeat the same way on every run.
    lossy.seed = 7;
    units_[2]->SetFaults(lossy);
    // The second unit falls silent in the middle of its update: once its boot loader runs.
    std::atomic<bool> done{false};
    // Waits until the second unit restarts into its boot loader, then mutes it. done lets the
    // thread stop if the run ends without that restart, and it is joined before the checks.
    std::thread killer([&] {
        while (!done && units_[1]->State().restarts == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sim::Faults mute;
        mute.dropAll = true;
        units_[1]->SetFaults(mute);
    });
    test::RunResult result = Run({"flash", file.string(), "--all", "--jobs", "20", "--yes"});
    done = true;
    killer.join();
    // One failed unit gives exit status 1; the lossy unit still counts among the 19 updated.
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("updated: 19"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("failed: 1\n  " + MacOf(2) + " (" + server_.HostText(1) + "): "), std::string::npos)
        << result.out;
    for (size_t i = 0; i < units_.size(); ++i) {
        if (i == 1) continue;
        EXPECT_EQ(units_[i]->State().firmwareVersion, 0x0C05) << i;
        EXPECT_EQ(units_[i]->ReadFlash(0x10010, image.size()), image) << i;
    }
}

TEST_F(Fleet, ALoneUnitIsCountedInTheSingular) {
    Serve({FleetUnit(1)});
    const test::RunResult backup = Run({"backup", (dir_ / "backup").string()});
    ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
    // The newlines around the summary keep "11 unit" and similar lines from matching.
    EXPECT_NE(backup.out.find("\n1 unit: 1 saved, 0 unchanged, 0 changed, 0 failed\n"), std::string::npos)
        << backup.out;

    // One rule that matches every unit and sets the time source to 3; --check reports whether a
    // unit would change without writing to it.
    std::ofstream(dir_ / "state.yaml") << "units:\n  - match: {all: true}\n    set: {m_System.timeSource: 3}\n";
    const test::RunResult check = Run({"apply", (dir_ / "state.yaml").string(), "--check"});
    ASSERT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("\n1 unit: 0 ok, 1 would change, 0 failed"), std::string::npos) << check.out;

    sim::Faults mute;
    mute.dropAll = true;
    units_[0]->SetFaults(mute);
    const test::RunResult failed = Run({"backup", (dir_ / "backup").string(), "--mac", MacOf(1)});
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    // With every unit failing, the summary goes to the error stream in the singular.
    EXPECT_NE(failed.err.find("zbrv backup: 1 of 1 unit failed"), std::string::npos) << failed.err;
}

TEST_F(Fleet, BadArgumentsAreUsageErrors) {
    Serve({FleetUnit(1)});
    // Each of these is a usage error and must exit with 2: a missing directory, a job count of
    // zero or not a number, an extra argument, or group 0.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"backup"},
             {"backup", (dir_ / "b").string(), "--jobs", "0"},
             {"backup", (dir_ / "b").string(), "--jobs", "many"},
             {"backup", (dir_ / "b").string(), "extra"},
             {"flash", (dir_ / "f.tcf").string(), "--all", "--jobs", "0"},
             {"flash", (dir_ / "f.tcf").string(), "--all", "extra"},
             {"flash", (dir_ / "f.tcf").string(), "--group", "0"},
         }) {
        const test::RunResult result = RunPlain(args);
        EXPECT_EQ(result.status, 2) << args[0] << " " << args.back() << ": " << result.err;
    }
    // A rejected backup must not write an index.
    EXPECT_FALSE(fs::exists(dir_ / "b" / "index.json"));
}

}  // namespace
}  // namespace zbrv
