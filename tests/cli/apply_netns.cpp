// zbrv apply end to end: the built program brings simulated LAN units to the values of a state
// file, inside a private network namespace (the units are listed hosts on loopback).
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>

#include "cli/zbrv_runner.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"
#include "sim/udp_server.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// End-to-end tests of zbrv apply, run as the built program against simulated LAN units. ZbrvApply
// serves the units on a UDP server and seeds single configuration bytes into them with Put. It
// writes the state text to site.yaml in a folder of its own for each test, then runs zbrv apply
// with one --host per served unit. Each test calls Serve first, since Put, Run, Get and Records
// all index the units it created. Results are read three ways: from the --json answer keyed by MAC
// through ByMac, from zbrv get, and from the units' raw configuration records compared before and
// after a run.
sim::UnitSpec ApplyUnit(uint8_t last, const std::string& group = "") {
    sim::UnitSpec unitSpec;
    unitSpec.link = sim::Link::Lan;
    unitSpec.preset = "moved";
    unitSpec.product = 64;
    // Only the last byte differs between units; MacOf(last) spells the same address the way the
    // --json answer keys it, e.g. last 2 gives "025A42000802".
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x08, last};
    // The "Unit N" name is what the name selector "Unit [23]" matches, and it is the "was" value
    // when m_System.name changes.
    unitSpec.info = {{"SYSNAME", "Unit " + std::to_string(last)}};
    // A unit gets a GROUP entry only when a group is given, so units made with the default
    // argument match no group selector.
    if (!group.empty()) unitSpec.info.emplace_back("GROUP", group);
    return unitSpec;
}

std::string MacOf(uint8_t last) {
    char text[16];
    // Ten fixed hex digits plus two uppercase ones for `last`: 12 characters and the terminator
    // fit in 16, e.g. 0x0A gives "025A4200080A".
    std::snprintf(text, sizeof text, "025A420008%02X", last);
    return text;
}

class ZbrvApply : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folders of parallel runs and of separate tests
        // apart.
        dir_ = fs::temp_directory_path() / ("zbrv-apply-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same pid and test name left behind, so site.yaml
        // and s.ini always start fresh.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Runs even after a failed assertion, so the server is stopped before the folder with its
        // settings file is removed.
        server_.Stop();
        fs::remove_all(dir_);
    }

    void Serve(const std::vector<sim::UnitSpec>& specs) {
        for (const sim::UnitSpec& unitSpec : specs) {
            // units_ keeps shared ownership, and its index follows the order of `specs`, which is
            // how Put, SetFaults and Records address a unit after the server took it.
            units_.push_back(std::make_shared<sim::Unit>(unitSpec));
            server_.AddUnit(units_.back());
        }
        sim::UdpServerOptions options;
        // Port 0 leaves the choice of port to the server; tests reach the units only through
        // HostText, never through a fixed port.
        options.port = 0;
        // An ASSERT inside a helper only leaves Serve; the test itself carries on after the
        // recorded failure.
        ASSERT_TRUE(server_.Start(options)) << server_.Error();
    }
    void Put(size_t unit, const std::string& path, uint8_t value) {
        // The catalogue gives the field's table entry and its offset inside the section; Put
        // writes one byte there, so it only suits fields of one byte.
        const auto field = FindField(path);
        ASSERT_TRUE(field) << path;
        // Fails the test when the unit refuses the write, e.g. because the offset lies beyond the
        // section the unit holds.
        ASSERT_TRUE(units_[unit]->SetConfigBytes(SetupEntryIndex(field->tableEntry), field->offsetInSection, {value}));
    }
    std::string State(const std::string& text) {
        const fs::path path = dir_ / "site.yaml";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is handed to zbrv; each call overwrites the same site.yaml.
        std::ofstream(path) << text;
        return path.string();
    }

    // zbrv apply STATE ARGS... with every served unit as a listed host.
    test::RunResult Run(const std::string& state, std::vector<std::string> args = {},
                        const std::vector<std::string>& environment = {}) {
        // The test's settings file goes before the command. --no-usb and --no-broadcast come
        // before the hosts, and the caller's extra args are appended last, e.g. --check, --json or
        // --jobs.
        std::vector<std::string> all{"--settings", (dir_ / "s.ini").string(), "apply", state,
                                     "--no-usb",   "--no-broadcast"};
        // One --host pair for each served unit, in the server's order.
        for (size_t i = 0; i < server_.UnitCount(); ++i) all.insert(all.end(), {"--host", server_.HostText(i)});
        all.insert(all.end(), args.begin(), args.end());
        // Empty standard input; `environment` holds NAME=VALUE strings such as
        // SITE_A_PASSWORD=....
        return test::RunZbrv(all, {}, environment);
    }
    // What zbrv get reads from unit `unit`.
    std::string Get(size_t unit, const std::vector<std::string>& fields) {
        std::vector<std::string> args{"--settings", (dir_ / "s.ini").string(), "get", "udp:" + server_.HostText(unit)};
        args.insert(args.end(), fields.begin(), fields.end());
        const test::RunResult result = test::RunZbrv(args);
        // EXPECT rather than ASSERT, so the output is still returned and the caller's comparison
        // shows what came back.
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
    // The units of a --json answer by MAC.
    static std::map<std::string, json> ByMac(const json& answer) {
        std::map<std::string, json> units;
        // A non-object answer yields an empty map, so the caller's size check reports it rather
        // than operator[] failing on a non-object.
        if (answer.is_object())
            for (const json& unit : answer["units"]) units[unit["mac"].get<std::string>()] = unit;
        return units;
    }
    std::vector<std::vector<uint8_t>> Records() const {
        std::vector<std::vector<uint8_t>> records;
        // One record per unit in units_ order; comparing two of these vectors shows whether any
        // byte of any unit changed in between.
        for (const auto& unit : units_) records.push_back(unit->ConfigRecord());
        return records;
    }

    fs::path dir_;
    std::vector<std::shared_ptr<sim::Unit>> units_;
    sim::UdpUnitServer server_;
};

// Units 1 and 2 by product and group, 2 and 3 by name, 3 by its address.
constexpr const char* kSiteState = R"(units:
  - match: {product: 64, group: 7}
    set:
      m_System.timeSource: "Ethernet: NTP"
      m_Display.disp[0].f1.b:digits: 5
  - match: {name: "Unit [23]"}
    set:
      m_Display.disp[0].f1.b:color: Green
  - match: {address: 127.0.0.4}
    set:
      m_System.name: Lobby
)";

TEST_F(ZbrvApply, FirstRunChangesWhatDiffersCheckAndSecondRunChangeNothing) {
    // Units 1 and 2 share product 64 and group 7, so only they get the first entry; unit 3's group
    // 2 keeps it out.
    Serve({ApplyUnit(1, "7"), ApplyUnit(2, "7"), ApplyUnit(3, "2")});
    for (size_t i = 0; i < 3; ++i) {
        Put(i, "m_System.timeSource", 3);
        Put(i, "m_Display.disp[0].f1.b", 0xA4);  // digits 4, colour Yellow
    }
    // With digits already 5, unit 2 differs only in timeSource and colour, and unit 1 only in
    // timeSource and digits: two changes each.
    Put(1, "m_Display.disp[0].f1.b", 0xA5);  // digits 5 already
    const std::string state = State(kSiteState);

    // --check says what would change and writes nothing.
    const auto records = Records();
    const test::RunResult check = Run(state, {"--check", "--json"});
    ASSERT_EQ(check.status, 0) << check.out << check.err;
    const json checked = json::parse(check.out);
    EXPECT_EQ(checked["check"], true);
    // Counts units, not fields: each of the three has at least one differing field, so all three
    // would change.
    EXPECT_EQ(checked["changed"], 3);
    // Records taken before both --check runs must still match, in the JSON form and in the text
    // form alike.
    EXPECT_EQ(Records(), records);
    const auto checkText = Run(state, {"--check"});
    EXPECT_EQ(checkText.status, 0) << checkText.err;
    // The text form sums the same count in one line: nothing ok, nothing failed.
    EXPECT_NE(checkText.out.find("3 units: 0 ok, 3 would change, 0 failed"), std::string::npos) << checkText.out;
    EXPECT_EQ(Records(), records);

    // Two jobs for three units; the JSON expectations below must hold however the work is shared.
    const test::RunResult first = Run(state, {"--jobs", "2", "--json"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const json applied = json::parse(first.out);
    EXPECT_EQ(applied["changed"], 3);
    EXPECT_EQ(applied["failed"], 0);
    std::map<std::string, json> units = ByMac(applied);
    ASSERT_EQ(units.size(), 3u) << first.out;
    // Only the fields that differ, old and new as get shows them.
    EXPECT_EQ(
        units[MacOf(1)]["changes"],
        json::parse(R"j([{"field": "m_System.timeSource", "was": "3 (Serial: KSB Slave)", "now": "4 (Ethernet: NTP)"},
                              {"field": "m_Display.disp[0].f1.b:digits", "was": "4", "now": "5"}])j"));
    // Unit 2 gets timeSource from the group entry and colour from the name entry; digits already
    // matched, so it is not listed.
    EXPECT_EQ(units[MacOf(2)]["changes"].size(), 2u) << units[MacOf(2)];
    EXPECT_EQ(units[MacOf(3)]["changes"],
              json::parse(R"j([{"field": "m_Display.disp[0].f1.b:color", "was": "2 (Yellow)", "now": "3 (Green)"},
                              {"field": "m_System.name", "was": "Unit 3", "now": "Lobby"}])j"));
    for (size_t i : {0, 1})
        EXPECT_EQ(Get(i, {"m_System.timeSource", "m_Display.disp[0].f1.b:digits"}),
                  "m_System.timeSource=4 (Ethernet: NTP)\nm_Display.disp[0].f1.b:digits=5\n")
            << i;
    // Unit 3 keeps timeSource 3. Its byte is 180, which is 0xB4: the seeded 0xA4 with the colour
    // raised from 2 to 3 by 0x10, and the digits 4 left as they were.
    EXPECT_EQ(Get(2, {"m_System.name", "m_System.timeSource", "m_Display.disp[0].f1.b"}),
              "m_System.name=Lobby\nm_System.timeSource=3 (Serial: KSB Slave)\nm_Display.disp[0].f1.b=180\n");

    // The second run finds every value in place: no write reaches a unit (one would restart it).
    sim::Faults restartOnWrite;
    restartOnWrite.rebootAfterWrites = 1;
    for (const auto& unit : units_) unit->SetFaults(restartOnWrite);
    // Taken after the first run, so the second run is measured against the values it should find
    // already in place.
    const auto after = Records();
    const test::RunResult second = Run(state);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    // Two spaces separate the MAC from the result in the text output.
    EXPECT_NE(second.out.find(MacOf(1) + "  ok\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("3 units: 3 ok, 0 changed, 0 failed\n"), std::string::npos) << second.out;
    EXPECT_EQ(Records(), after);
    // No restart shows that no write was sent at all, beyond the records being equal.
    for (const auto& unit : units_) EXPECT_EQ(unit->State().restarts, 0u);
}

TEST_F(ZbrvApply, AValueOneUnitRefusesLeavesTheOthersApplied) {
    // No unit has a group here; the single entry matches all three.
    Serve({ApplyUnit(1), ApplyUnit(2), ApplyUnit(3)});
    // "Main 1" is a display mode of the KSB time sources only.
    Put(0, "m_System.timeSource", 5);  // Ethernet: KSB
    Put(1, "m_System.timeSource", 3);  // Serial: KSB Slave
    Put(2, "m_System.timeSource", 5);
    sim::Faults refuses;
    // Error status 2 makes unit 3 refuse the write; the test expects its error text to contain
    // "Can't set parameter".
    refuses.errorStatus = 2;
    units_[2]->SetFaults(refuses);
    const auto before = Records();

    const test::RunResult result = Run(State(R"(units:
  - match: {all: true}
    set:
      m_System.name: Applied
      m_Display.disp[0].f2.b:display: Main 1
)"),
                                       {"--json"});
    // Exit status 1 when some units fail, with the others still applied.
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const json answer = json::parse(result.out);
    // Only unit 1, whose time source 5 offers "Main 1", is changed. Unit 2 fails on the value
    // check, and unit 3 fails when it refuses the write.
    EXPECT_EQ(answer["changed"], 1);
    EXPECT_EQ(answer["failed"], 2);
    std::map<std::string, json> units = ByMac(answer);
    EXPECT_EQ(units[MacOf(1)]["result"], "changed");
    EXPECT_EQ(units[MacOf(2)]["result"], "failed");
    EXPECT_NE(units[MacOf(2)]["error"].get<std::string>().find("\"Main 1\" is not a value of "
                                                               "m_Display.disp[0].f2.b:display"),
              std::string::npos)
        << units[MacOf(2)];
    EXPECT_EQ(units[MacOf(3)]["result"], "failed");
    EXPECT_NE(units[MacOf(3)]["error"].get<std::string>().find("Can't set parameter"), std::string::npos)
        << units[MacOf(3)];
    // Checked before anything was written: the unit whose list lacks the value got nothing.
    EXPECT_EQ(units_[1]->ConfigRecord(), before[1]);
    EXPECT_EQ(Get(0, {"m_System.name", "m_Display.disp[0].f2.b:display"}),
              "m_System.name=Applied\nm_Display.disp[0].f2.b:display=11 (Main 1)\n");
    // Besides the per-unit JSON, standard error sums the failures.
    EXPECT_NE(result.err.find("zbrv apply: 2 of 3 units failed"), std::string::npos) << result.err;
}

TEST_F(ZbrvApply, StateFileErrorsNameTheLineAndTouchNoUnit) {
    Serve({ApplyUnit(1)});
    struct Case {
        std::string text;
        std::string message;
    };
    // Each message is what follows the state file's path, so the line number right after the path
    // is checked too. The first case, an unclosed flow mapping, checks only the line, not the
    // wording.
    const Case cases[] = {
        {"units:\n  - match: {all: true\n    set: {m_System.name: X}\n", ":3: "},
        {"units:\n  - match: {all: true}\n    set:\n      m_System.nmae: X\n",
         ":4: unknown field m_System.nmae (zbrv fields PATTERN lists the names)"},
        {"units:\n  - match: {all: true}\n    set:\n      m_Display.disp[0].f1.b:color: Blue\n",
         ":4: \"Blue\" is not a value of m_Display.disp[0].f1.b:color"},
        {"units:\n  - match:\n      room: 4\n    set: {m_System.name: X}\n",
         ":3: unknown selector room (product, mac, name, group, address, all)"},
        {"units:\n  - match: {all: true}\n    sets: {m_System.name: X}\n", ":3: unknown key sets"},
        {"units:\n  - match: {mac: 0011}\n    set: {m_System.name: X}\n", ":2: mac takes 12 hex digits"},
        {"units:\n  - set: {m_System.name: X}\n", ":2: the entry has no match"},
        {"unit:\n  - match: {all: true}\n", ":1: unknown key unit"},
        {"{\"units\": [{\"match\": {\"all\": true},\n \"set\": {\"m_System.timeSource\": 99}}]}\n",
         ":2: \"99\" is not a value of m_System.timeSource"},
    };
    for (const Case& c : cases) {
        const test::RunResult result = Run(State(c.text));
        // Status 2 marks a state file error, unlike the per-unit failures that give status 1.
        EXPECT_EQ(result.status, 2) << c.text << result.out;
        EXPECT_NE(result.err.find("zbrv apply: " + (dir_ / "site.yaml").string() + c.message), std::string::npos)
            << c.text << "\n"
            << result.err;
        // No request was logged: the file is parsed and checked in full before any unit is
        // contacted.
        EXPECT_TRUE(units_[0]->Requests().empty()) << c.text;
    }
    // A missing state file is also status 2, with the system's reason after the file name.
    const test::RunResult missing = Run((dir_ / "none.yaml").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.yaml: No such file or directory"), std::string::npos) << missing.err;
}

TEST_F(ZbrvApply, ProtectedUnitsTakeTheirEntrysPasswordWhichIsNeverShown) {
    sim::UnitSpec locked = ApplyUnit(2);
    locked.password = "s3cret-pw";
    Serve({ApplyUnit(1), locked});
    // The two entries give the MAC in different spellings, bare lowercase and colon-separated
    // uppercase; both must match their unit.
    const std::string state = State(R"(units:
  - match: {mac: 025a42000801}
    set: {m_System.name: Open}
  - match: {mac: "02:5A:42:00:08:02"}
    password_env: SITE_A_PASSWORD
    set: {m_System.name: Locked}
)");
    const test::RunResult unset = Run(state);
    EXPECT_EQ(unset.status, 2) << unset.err;
    EXPECT_NE(unset.err.find("site.yaml:4: the environment variable SITE_A_PASSWORD (password_env) is not set"),
              std::string::npos)
        << unset.err;

    // ZBRV_PASSWORD holds the right password, but unit 2 still fails: its entry's password_env
    // value is the one tried. Unit 1 needs none and is changed.
    const test::RunResult wrong = Run(state, {"--json"}, {"SITE_A_PASSWORD=nope", "ZBRV_PASSWORD=s3cret-pw"});
    EXPECT_EQ(wrong.status, 1) << wrong.out << wrong.err;
    std::map<std::string, json> units = ByMac(json::parse(wrong.out));
    EXPECT_EQ(units[MacOf(1)]["result"], "changed");
    EXPECT_EQ(units[MacOf(2)]["result"], "failed");
    EXPECT_NE(units[MacOf(2)]["error"].get<std::string>().find(
                  "The password in the environment variable SITE_A_PASSWORD (password_env of the entry in line 4) "
                  "is not this unit's."),
              std::string::npos)
        << units[MacOf(2)];

    const test::RunResult right = Run(state, {}, {"SITE_A_PASSWORD=s3cret-pw"});
    EXPECT_EQ(right.status, 0) << right.out << right.err;
    // The text output lists each change indented under the unit as "field: old -> new".
    EXPECT_NE(right.out.find(MacOf(2) + "  changed\n    m_System.name: Unit 2 -> Locked\n"), std::string::npos)
        << right.out;
    // Both runs that used the password are searched, on standard output and standard error alike.
    for (const test::RunResult* run : {&wrong, &right}) {
        EXPECT_EQ(run->out.find("s3cret"), std::string::npos) << run->out;
        EXPECT_EQ(run->err.find("s3cret"), std::string::npos) << run->err;
    }
}

}  // namespace
}  // namespace zbrv
