// The zbrv program end to end: the built executable against simulated units (LAN units
// served by this test process on loopback, USB units emulated inside zbrv by --sim-usb).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/zbrv_runner.h"
#include "link/device_info.h"
#include "model/field_catalogue.h"
#include "model/setup_layout.h"
#include "sim/udp_server.h"
#include "sim/units_file.h"

namespace zbrv {
namespace {

using nlohmann::json;
using test::RunZbrv;

// End-to-end tests of the zbrv command line through the built executable. The ZbrvCli fixture
// serves the default simulated LAN units, leaving out the "current" and "oversize" presets, on a
// loopback UDP server, and gives each test its own folder and settings file. TEST cases without
// the fixture run zbrv alone, or with USB units emulated through --sim-usb. Fixture helpers pick a
// unit by preset or by password, save a unit to a file and build --host lists. Free helpers read
// file bytes, locate a field inside a saved configuration file and parse --trace output. Tests
// check exit statuses, exact output text and JSON shapes, and that refused commands leave files
// and units' request logs untouched.
class ZbrvCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep the folders of parallel runs and of separate tests apart.
        dir_ =
            std::filesystem::temp_directory_path() / ("zbrv-cli-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        settings_ = (dir_ / "settings.ini").string();
        // Only LAN units are served, and the two presets named are skipped, so UnitCount and the
        // HostText indexes count only these.
        for (const sim::UnitSpec& unitSpec : sim::DefaultUnits())
            if (unitSpec.link == sim::Link::Lan && unitSpec.preset != "current" && unitSpec.preset != "oversize")
                server_.AddUnit(std::make_shared<sim::Unit>(unitSpec));
        sim::UdpServerOptions options;
        options.port = 0;
        // Port 0 leaves the port to the server; tests build addresses from HostText or Port.
        ASSERT_TRUE(server_.Start(options)) << server_.Error();
    }
    void TearDown() override {
        server_.Stop();
        std::filesystem::remove_all(dir_);
    }

    // Runs zbrv with this test's own settings store.
    test::RunResult Zbrv(std::vector<std::string> args, const std::string& input = {}) {
        // Global options must precede the command, so --settings is put in front.
        args.insert(args.begin(), {"--settings", settings_});
        return RunZbrv(args, input);
    }
    // "udp:HOST:PORT" is the unit form that get, set, info, save, load and diff take.
    std::string Udp(size_t index) const { return "udp:" + server_.HostText(index); }
    std::vector<std::string> HostOptions() const {
        std::vector<std::string> options{"--no-usb", "--no-broadcast"};
        for (size_t i = 0; i < server_.UnitCount(); ++i) {
            options.push_back("--host");
            options.push_back(server_.HostText(i));
        }
        return options;
    }
    // The first unit of a record layout preset ("moved", "old").
    size_t UnitOfPreset(const std::string& preset) const {
        for (size_t i = 0; i < server_.UnitCount(); ++i)
            if (server_.UnitAt(i)->Spec().preset == preset && server_.UnitAt(i)->Spec().password.empty()) return i;
        ADD_FAILURE() << "no unit of preset " << preset;
        return 0;
    }
    // Saves the unit's configuration to a file of this test's folder; returns its path.
    std::string SaveUnit(size_t index, const std::string& name) {
        const std::string file = (dir_ / name).string();
        const auto save = Zbrv({"save", Udp(index), file});
        // EXPECT, so the path is returned even if save failed; later byte reads or diffs then show
        // the gap.
        EXPECT_EQ(save.status, 0) << save.err;
        return file;
    }
    // The first unit without a password.
    size_t OpenUnitIndex() const {
        for (size_t i = 0; i < server_.UnitCount(); ++i)
            if (server_.UnitAt(i)->Spec().password.empty()) return i;
        // Falls back to unit 0 without a failure when every unit is protected.
        return 0;
    }

    std::filesystem::path dir_;
    std::string settings_;
    sim::UdpUnitServer server_;
};

TEST(ZbrvCliUsage, HelpVersionAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inOut;
        const char* inErr;
    };
    // Each case gives the args, the expected status, and a text that must appear on standard
    // output and on standard error. Searching for "" always succeeds, so an empty string checks
    // nothing on that stream.
    const Case cases[] = {
        {{"--help"}, 0, "usage: zbrv", ""},
        {{"--version"}, 0, "zbrv 12.97", ""},
        {{"scan", "--help"}, 0, "usage: zbrv scan", ""},
        {{"set", "--help"}, 0, "FIELD=VALUE", ""},
        {{}, 2, "", "usage: zbrv"},
        {{"frobnicate"}, 2, "", "unknown command frobnicate"},
        {{"get"}, 2, "", "usage: zbrv get"},
        {{"get", "udp:127.0.0.1:9", "m_No.such"}, 2, "", "unknown field m_No.such"},
        {{"info", "bogus:1"}, 1, "", "bad unit"},
        {{"scan", "--frob"}, 2, "", "zbrv scan: unknown option --frob"},
        {{"--frob"}, 2, "", "zbrv: unknown option --frob"},
        {{"get", "--", "--help"}, 2, "", "usage: zbrv get"},  // a word, no call for help
        {{"get", "udp:127.0.0.1:9", "--", "m_No.such"}, 2, "", "unknown field m_No.such"},
        {{"flash", "usb:0", "u.tcf", "--ssh-port", "99999"}, 2, "", "zbrv flash: --ssh-port takes a port number"},
        {{"flash", "usb:0", "u.tcf", "--jobs", "2"}, 2, "", "zbrv flash: --jobs goes with --all"},
        {{"backup", "d", "--jobs", "x"}, 2, "", "zbrv backup: --jobs takes a number"},
        {{"scan", "--mode", "256"}, 2, "", "zbrv scan: --mode takes a number from 0 to 255"},
        {{"info", "usb:0", "--yes"}, 2, "", "zbrv info: unknown option --yes"},
        {{"scan", "--host"}, 2, "", "zbrv scan: --host needs a value"},
        {{"profile", "usb:0", "list", "--comment", "a", "--comment", "b"},
         2,
         "",
         "zbrv profile: --comment given twice"},
        {{"--settings", "a.ini", "--settings", "b.ini", "scan"}, 2, "", "zbrv: --settings given twice"},
        {{"flash", "--help"}, 0, "--ssh-port N", ""},
        {{"sim", "--version"}, 0, "zbrv-unitsim 12.97", ""},
        {{"profile", "usb:0", "store", "11"}, 2, "", "profile number 1 to 10"},
        {{"get", "--help"}, 0, "file:PATH", ""},
        {{"set", "--help"}, 0, "file:PATH", ""},
        {{"dump", "--help"}, 0, "file:PATH", ""},
        {{"diff", "--help"}, 0, "file:PATH", ""},
        {{"diff", "a.tci"}, 2, "", "usage: zbrv diff A B"},
        {{"diff", "missing-a.tci", "file:missing-b"}, 2, "", "cannot read missing-a.tci: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto result = RunZbrv(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(result.status, c.status) << joined << "\n" << result.err;
        EXPECT_NE(result.out.find(c.inOut), std::string::npos) << joined << "\n" << result.out;
        EXPECT_NE(result.err.find(c.inErr), std::string::npos) << joined << "\n" << result.err;
    }
}

TEST_F(ZbrvCli, ScanListsProbedHostsAsJsonInListOrder) {
    auto args = HostOptions();
    args.insert(args.begin(), "scan");
    args.push_back("--json");
    args.push_back("--protected");
    const auto result = Zbrv(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const json list = json::parse(result.out);
    // One row for each listed host.
    ASSERT_EQ(list.size(), server_.UnitCount());
    std::string previousMac;
    for (const json& unit : list) {
        for (const char* key : {"link", "address", "mac", "ip", "product", "mode", "mode_column", "name", "firmware",
                                "groups", "protected"})
            EXPECT_TRUE(unit.contains(key)) << key;
        EXPECT_EQ(unit["link"], "udp");
        EXPECT_TRUE(unit["groups"].is_array());
        // previousMac starts empty, which sorts before any MAC; the strict comparison also rules
        // out two rows with the same MAC.
        EXPECT_LT(previousMac, unit["mac"].get<std::string>());  // the list is sorted by MAC
        previousMac = unit["mac"].get<std::string>();
    }
}

TEST_F(ZbrvCli, SetWritesTheUnitAndGetReadsItBack) {
    const std::string unit = Udp(OpenUnitIndex());
    // Two assignments in one set; get then prints FIELD=VALUE lines in the order the fields were
    // asked for.
    const auto set = Zbrv({"set", unit, "m_Display.disp[0].f1.b=5", "m_System.name=Lobby"});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto get = Zbrv({"get", unit, "m_Display.disp[0].f1.b", "m_System.name"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "m_Display.disp[0].f1.b=5\nm_System.name=Lobby\n");
}

// A unit that cannot be reached or refuses the connect is reported once, with the reason.
TEST_F(ZbrvCli, UnitThatCannotBeOpenedIsReportedOnce) {
    size_t locked = 0;
    while (locked < server_.UnitCount() && server_.UnitAt(locked)->Spec().password.empty()) ++locked;
    // The server must serve at least one protected unit for the second case.
    ASSERT_LT(locked, server_.UnitCount());
    struct Case {
        std::string unit;
        std::string reason;
    };
    const Case cases[] = {
        {"udp:127.0.0.9:" + std::to_string(server_.Port()), "no answer from 127.0.0.9"},
        {Udp(locked), "The unit is password protected."},
    };
    for (const Case& c : cases) {
        const auto result = Zbrv({"get", c.unit, "m_System.timeSource"});
        EXPECT_EQ(result.status, 1) << c.unit;
        EXPECT_EQ(result.out, "") << c.unit;
        const size_t first = result.err.find(c.reason);
        ASSERT_NE(first, std::string::npos) << result.err;
        // Searching again from just past the first hit shows the reason appears only once.
        EXPECT_EQ(result.err.find(c.reason, first + 1), std::string::npos) << result.err;
        // rfind with position 0 is a starts-with test: standard error opens with the command's
        // prefix.
        EXPECT_EQ(result.err.rfind("zbrv get: ", 0), 0u) << result.err;
    }
}

// Declared here, defined further down, for the compile test.
std::vector<uint8_t> FileBytes(const std::string& path);

// The first unit with a password, and that password.
size_t LockedUnit(const sim::UdpUnitServer& server, std::string& password) {
    // Leaves `password` untouched and returns 0 after a recorded failure when no unit is
    // protected.
    for (size_t i = 0; i < server.UnitCount(); ++i)
        if (!server.UnitAt(i)->Spec().password.empty()) {
            password = server.UnitAt(i)->Spec().password;
            return i;
        }
    ADD_FAILURE() << "no protected unit";
    return 0;
}

// A protected unit is read and written with its password from the option or from the
// environment; without it (or with a wrong one) the refusal says how to give it.
TEST_F(ZbrvCli, ProtectedUnitIsReachedWithItsPassword) {
    std::string password;
    const std::string unit = Udp(LockedUnit(server_, password));
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> environment;
        const char* name;
    };
    // Each case writes a different name, so a get that only read the previous case's value would
    // fail.
    const Case cases[] = {
        {{"--password", password}, {}, "Lobby"},
        {{}, {"ZBRV_PASSWORD=" + password}, "Hall"},
        // The option wins over the environment.
        {{"--password", password}, {"ZBRV_PASSWORD=wrong"}, "Stage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> set{"--settings", settings_, "set", unit, std::string("m_System.name=") + c.name};
        set.insert(set.end(), c.options.begin(), c.options.end());
        // Called directly rather than through Zbrv, since that helper takes no environment; the
        // settings option is added by hand.
        const auto written = RunZbrv(set, {}, c.environment);
        ASSERT_EQ(written.status, 0) << written.err;
        std::vector<std::string> get{"--settings", settings_, "get", unit, "m_System.name"};
        get.insert(get.end(), c.options.begin(), c.options.end());
        const auto read = RunZbrv(get, {}, c.environment);
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, std::string("m_System.name=") + c.name + "\n");
        // Only standard error is searched; standard output holds just the FIELD=VALUE line
        // compared above.
        EXPECT_EQ(read.err.find(password), std::string::npos) << "the password is never printed";
    }
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{}, std::vector<std::string>{"ZBRV_PASSWORD=wrong"}}) {
        // Without an environment, and with a wrong ZBRV_PASSWORD: both are refused, and the
        // message names both ways of giving the password.
        const auto refused = RunZbrv({"--settings", settings_, "info", unit}, {}, environment);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("The unit is password protected."), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--password"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("ZBRV_PASSWORD"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("Connection page"), std::string::npos) << refused.err;
    }
}

// Every row of `scan --json` names its unit as the other commands take it.
TEST_F(ZbrvCli, ScanRowsNameTheirUnitForOtherCommands) {
    auto args = HostOptions();
    args.insert(args.begin(), "scan");
    args.push_back("--json");
    const auto scan = Zbrv(args);
    ASSERT_EQ(scan.status, 0) << scan.err;
    const json list = json::parse(scan.out);
    ASSERT_FALSE(list.empty());
    std::string password;
    // Called for the password only; its index is not needed because each row names its own unit.
    LockedUnit(server_, password);
    for (const json& row : list) {
        ASSERT_TRUE(row.contains("unit")) << row;
        std::vector<std::string> getArgs{"get", row["unit"].get<std::string>(), "m_System.name"};
        // A row flagged protected is read with the password found above.
        if (row["protected"] == true) getArgs.insert(getArgs.end(), {"--password", password});
        const auto get = Zbrv(getArgs);
        EXPECT_EQ(get.status, 0) << row["unit"] << "\n" << get.err;
        // A protected unit's answer to the scan carried no name.
        if (row["protected"] == false) {
            EXPECT_EQ(get.out, "m_System.name=" + row["name"].get<std::string>() + "\n");
        }
    }
}

// A listed host that does not answer is named on standard error; the scan still succeeds.
// A host port out of range is a usage error, as in the Scan Options.
TEST_F(ZbrvCli, ScanNamesSilentHostsAndRefusesBadPorts) {
    // Same port as the server, at an address expected to stay silent.
    const std::string silent = "127.0.0.9:" + std::to_string(server_.Port());
    const auto scan = Zbrv({"scan", "--no-usb", "--no-broadcast", "--json", "--host", silent, "--host",
                            server_.HostText(OpenUnitIndex())});
    EXPECT_EQ(scan.status, 0) << scan.err;
    // The silent host gives no row, yet the scan's status stays 0.
    EXPECT_EQ(json::parse(scan.out).size(), 1u) << scan.out;
    EXPECT_NE(scan.err.find(silent), std::string::npos) << scan.err;
    // The host that answered is not named on standard error.
    EXPECT_EQ(scan.err.find(server_.HostText(OpenUnitIndex())), std::string::npos) << scan.err;

    // The table's UNIT column names each unit as the other commands take it.
    const auto table = Zbrv({"scan", "--no-usb", "--no-broadcast", "--host", server_.HostText(OpenUnitIndex())});
    EXPECT_EQ(table.status, 0) << table.err;
    std::istringstream lines(table.out);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    // The table begins with a header whose first two columns are LINK and UNIT; the row puts two
    // spaces after "udp".
    EXPECT_EQ(header.rfind("LINK UNIT ", 0), 0u) << header;
    EXPECT_EQ(row.rfind("udp  " + Udp(OpenUnitIndex()) + " ", 0), 0u) << table.out;

    // A silent host is named once, however often the command scans: ksb and backup scan
    // again while a unit named by --mac is missing.
    const std::vector<std::vector<std::string>> scanners = {
        {"ksb", "ident", "on", "--all"},
        {"ksb", "ident", "on", "--mac", "0A0B0C0D0E0F"},
        {"backup", (dir_ / "backup").string(), "--mac", "0A0B0C0D0E0F"},
    };
    // `args` is a copy, so the host options appended here do not pile up from one command to the
    // next.
    for (std::vector<std::string> args : scanners) {
        // 0A0B0C0D0E0F is a MAC none of the served units has, so the --mac commands keep looking;
        // the silent host must still be named only once.
        args.insert(args.end(), {"--no-broadcast", "--host", silent, "--host", server_.HostText(OpenUnitIndex())});
        const auto result = Zbrv(args);
        const std::string line = "no answer from " + silent;
        const size_t first = result.err.find(line);
        EXPECT_NE(first, std::string::npos) << args[0] << " " << args[2] << ": " << result.err;
        EXPECT_EQ(result.err.find(line, first + 1), std::string::npos)
            << args[0] << " " << args[2] << ": " << result.err;
    }

    // A port above 65535, port 0 and a port with a trailing letter: scan gives usage status 2, and
    // info fails with the same "is invalid" text.
    for (const std::string host : {"127.0.0.2:99999", "127.0.0.2:0", "127.0.0.2:80x"}) {
        const auto bad = Zbrv({"scan", "--no-usb", "--no-broadcast", "--host", host});
        EXPECT_EQ(bad.status, 2) << host;
        EXPECT_NE(bad.err.find("is invalid"), std::string::npos) << bad.err;
        const auto unit = Zbrv({"info", "udp:" + host});
        EXPECT_NE(unit.status, 0) << host;
        EXPECT_NE(unit.err.find("is invalid"), std::string::npos) << unit.err;
    }
}

// File errors name the command, what was done, the file and the system's reason.
TEST_F(ZbrvCli, FileErrorsSayWhy) {
    const std::string nowhere = (dir_ / "no-such-dir" / "x.tci").string();
    const std::string unit = Udp(OpenUnitIndex());
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A plain path as the unit argument is read as a file, as is file:PATH. The cases cover a
    // missing folder, a file named only ".tci", and a folder given where a file is due.
    const Case cases[] = {
        {{"save", unit, nowhere}, "zbrv save: cannot write " + nowhere + ": No such file or directory"},
        {{"load", unit, nowhere, "--yes"}, "zbrv load: cannot read " + nowhere + ": No such file or directory"},
        {{"get", nowhere, "m_System.name"}, "zbrv get: cannot read " + nowhere + ": No such file or directory"},
        {{"set", dir_.string() + "/.tci", "m_System.name=x"},
         "zbrv set: cannot read " + dir_.string() + "/.tci: No such file or directory"},
        {{"get", "file:" + dir_.string(), "m_System.name"},
         "zbrv get: cannot read " + dir_.string() + ": Is a directory"},
    };
    for (const Case& c : cases) {
        const auto result = Zbrv(c.args);
        EXPECT_EQ(result.status, 1) << c.message;
        // Status 1, and the message is the whole of standard error, with one newline.
        EXPECT_EQ(result.err, c.message + "\n");
    }
}

// compile checks its arguments before it builds anything; the desktop program's
// "/compile" takes them as it always did.
TEST_F(ZbrvCli, CompileRefusesBadArguments) {
    const std::string hex = (dir_ / "fw.hex").string();
    // A minimal Intel HEX image: one four-byte data record and the end-of-file record.
    std::ofstream(hex) << ":0400000001020304F2\n:00000001FF\n";
    const std::string out = (dir_ / "y.tcf").string();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Refused device types include letters, 200, 64+200 and -1; refused versions include three
    // parts, a minor of 256, and 70000, which is above 65535. Every case must fail with status 2.
    const Case cases[] = {
        {{out, hex, "abc", "def"}, "device type"},
        {{out, hex, "64", "def"}, "version"},
        {{out, hex, "64", "3.18.1"}, "version"},
        {{out, hex, "64", "3.256"}, "version"},
        {{out, hex, "64", "70000"}, "version"},
        {{out, hex, "200", "3.18"}, "device type"},
        {{out, hex, "64+abc", "3.18"}, "device type"},
        {{out, hex, "64+200", "3.18"}, "device type"},
        {{out, hex, "-1", "3.18"}, "device type"},
        {{out, (dir_ / "missing.hex").string(), "64", "3.18"}, "missing.hex: No such file or directory"},
        {{out, hex, "64", "3.18", "", (dir_ / "merge.hex").string()}, "merge.hex: No such file or directory"},
        {{out, hex, "64", "3.18", "0123456789ABCDEF"}, "15"},
        {{out, hex, "64", "3.18", "", "", "Boot_Foo"}, "Boot_Foo"},
        {{out, hex, "64"}, "usage: zbrv compile"},
        {{out, hex, "64", "3.18", "", "", "", "", "", "", "extra"}, "usage: zbrv compile"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"compile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = RunZbrv(args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(result.status, 2) << joined << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << joined << "\n" << result.err;
        EXPECT_EQ(result.err.rfind("zbrv compile: ", 0), 0u) << result.err;
        // No refused case may leave an output file behind.
        EXPECT_FALSE(std::filesystem::exists(out)) << joined;
    }
    // MAJOR.MINOR and the version word name the same version.
    const std::string image = (dir_ / "app.hex").string();
    // An extended linear address record ahead of the data, so the image does not start at address
    // 0.
    std::ofstream(image) << ":020000040010EA\n:04301000DEADBEEF84\n:00000001FF\n";
    // The three spellings are one version: 3.18 is 3*256+18 = 786 = 0x312, the major in the high
    // byte and the minor in the low byte.
    for (const std::string version : {"3.18", "786", "0x312"}) {
        const auto built = RunZbrv({"compile", out, image, "64+26", version});
        ASSERT_EQ(built.status, 0) << version << "\n" << built.err;
        const std::vector<uint8_t> file = FileBytes(out);
        ASSERT_GT(file.size(), 0x110u);
        // The file's header carries type 64 at 0x018 and the alternative type 26 at 0x068. The
        // version word sits little-endian at 0x10E and 0x10F.
        EXPECT_EQ(file[0x018], 64);
        EXPECT_EQ(file[0x068], 26);
        EXPECT_EQ(file[0x100 + 14] | (file[0x100 + 15] << 8), 0x0312) << version;
        std::filesystem::remove(out);
    }

    // Building a file loads neither Qt nor the USB and SSH libraries.
    std::FILE* needed = ::popen(("ldd " + std::string(ZBRV_BINARY_DIR) + "/src/cli/zbrv").c_str(), "r");
    ASSERT_NE(needed, nullptr);
    std::string libraries;
    for (char line[512]; std::fgets(line, sizeof line, needed);) libraries += line;
    EXPECT_EQ(::pclose(needed), 0) << libraries;
    for (const char* library : {"libQt", "libhidapi", "libssh2", "libusb"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << "\n" << libraries;

    const auto help = RunZbrv({"compile", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"TYPE[+ALT]", "VERSION", "MAJOR.MINOR", "Example", "zbrv compile "})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
}

// A protected unit that leaves wrong-code requests unanswered: its info answer refused the
// code, so every command ends at once with the password message instead of waiting out
// the time-outs, and nothing but the info request reaches the unit.
TEST(ZbrvCliProtected, UnitThatIgnoresAWrongCodeFailsAtOnce) {
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    unitSpec.password = "secret";
    unitSpec.mac = {0x00, 0x20, 0x4A, 0x10, 0x00, 0x77};
    // The unit leaves requests with a wrong password code unanswered; only its info answer shows
    // the refusal.
    unitSpec.faults.ignoreWrongPassword = true;
    auto unit = std::make_shared<sim::Unit>(unitSpec);
    sim::UdpUnitServer server;
    server.AddUnit(unit);
    sim::UdpServerOptions options;
    options.port = 0;
    ASSERT_TRUE(server.Start(options)) << server.Error();
    const std::string target = "udp:" + server.HostText(0);
    const std::string settings =
        (std::filesystem::temp_directory_path() / ("zbrv-cli-protected-" + std::to_string(::getpid()) + ".ini"))
            .string();
    const std::vector<std::vector<std::string>> commands = {
        {"--settings", settings, "get", target, "m_System.timeSource"},
        {"--settings", settings, "profile", target, "store", "2"},
    };
    for (const std::vector<std::string>& args : commands) {
        // Requests are cleared for each command, so each check covers only that command's traffic.
        unit->ClearRequests();
        const auto result = RunZbrv(args);
        EXPECT_EQ(result.status, 1) << args[2] << "\n" << result.err;
        EXPECT_NE(result.err.find("The unit is password protected."), std::string::npos) << result.err;
        // Any logged request must be an info packet; nothing else may have reached the unit.
        for (const sim::LoggedRequest& request : unit->Requests())
            EXPECT_EQ(request.packetType, kPacketInfo) << args[2];
    }
    server.Stop();
    std::filesystem::remove(settings);
}

TEST_F(ZbrvCli, ValueThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
    const size_t index = OpenUnitIndex();
    server_.UnitAt(index)->ClearRequests();
    const auto result = Zbrv({"set", Udp(index), "m_Display.disp[0].f1.b=256"});
    // 256 fails the range check with usage status 2, and not one request was logged.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no number from 0 to 255"), std::string::npos) << result.err;
    EXPECT_TRUE(server_.UnitAt(index)->Requests().empty());
}

TEST_F(ZbrvCli, SaveThenLoadRoundTrips) {
    const std::string unit = Udp(OpenUnitIndex());
    const std::string file = (dir_ / "unit.tci").string();
    const auto save = Zbrv({"save", unit, file});
    ASSERT_EQ(save.status, 0) << save.err;
    ASSERT_TRUE(std::filesystem::exists(file));
    // --yes answers load's question, which would otherwise need a terminal.
    const auto load = Zbrv({"load", unit, file, "--yes"});
    EXPECT_EQ(load.status, 0) << load.err;
}

TEST_F(ZbrvCli, QuestionsAreRefusedWithoutTerminalUnlessYes) {
    const std::string unit = Udp(OpenUnitIndex());
    // RunZbrv supplies standard input itself, which is not a terminal, so the question is refused.
    const auto refused = Zbrv({"profile", unit, "load", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("standard input is not a terminal"), std::string::npos) << refused.err;
    // No restart shows the refused profile load did not reach the unit.
    EXPECT_EQ(server_.UnitAt(OpenUnitIndex())->State().restarts, 0u);

    const auto accepted = Zbrv({"profile", unit, "load", "0", "--yes"});
    EXPECT_EQ(accepted.status, 0) << accepted.err;
}

TEST_F(ZbrvCli, InfoReportsProductFirmwareAndSections) {
    const auto result = Zbrv({"info", Udp(OpenUnitIndex()), "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json info = json::parse(result.out);
    EXPECT_EQ(info["link"], "udp");
    EXPECT_TRUE(info["product"].contains("long_name"));
    EXPECT_FALSE(info["sections"].empty());
    // A unit answering in normal operation reports boot_loader false.
    EXPECT_FALSE(info["boot_loader"].get<bool>());
}

TEST_F(ZbrvCli, ExportWritesTheKsbTable) {
    const std::string file = (dir_ / "devices.csv").string();
    auto args = HostOptions();
    // Comma separator and double quotes, so the header must begin with "ID","IP" exactly.
    args.insert(args.begin(), {"export", file, "--separator", ",", "--quote", "double"});
    const auto result = Zbrv(args);
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream in(file);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("\"ID\",\"IP\"", 0), 0u) << header;
}

TEST_F(ZbrvCli, KsbIdentReachesTheChosenUnitOnly) {
    const size_t index = OpenUnitIndex();
    const auto mac = server_.UnitAt(index)->Mac();
    char text[13];
    // Twelve uppercase hex digits, the --mac form; 13 bytes leave room for the terminator.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    auto args = HostOptions();
    args.insert(args.begin(), {"ksb", "ident", "on", "--mac", text});
    const auto result = Zbrv(args);
    ASSERT_EQ(result.status, 0) << result.err;
    // Every served unit is checked: only the chosen one has identification on.
    for (size_t i = 0; i < server_.UnitCount(); ++i) EXPECT_EQ(server_.UnitAt(i)->State().identifying, i == index) << i;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where a field lies in a configuration file: behind the 25-byte head, at its section's
// address in the file's own offset table.
size_t FileOffsetOf(const std::vector<uint8_t>& file, const std::string& path) {
    // The offset table starts right after the 25-byte head.
    constexpr size_t kHead = 25;
    const auto field = FindField(path);
    // Returns 0 for an unknown field or a file too short for the table; no field lies inside the
    // head, so 0 means not found.
    if (!field || file.size() < kHead + kSetupTableEnd) return 0;
    // A 16-bit little-endian section address, e.g. bytes 0x40 0x01 give 0x140 = 320; with a field
    // offset of 3 the field sits at 25 + 320 + 3 = 348.
    const size_t address = file[kHead + field->tableEntry] | (file[kHead + field->tableEntry + 1] << 8);
    // An address of 0 means the file has no such section.
    return address == 0 ? 0 : kHead + address + field->offsetInSection;
}

TEST_F(ZbrvCli, SetOnFileChangesExactlyTheFieldsBytesInEitherLayout) {
    // The same steps run in both record layouts, since the sections lie at different addresses in
    // each.
    for (const std::string preset : {"moved", "old"}) {
        SCOPED_TRACE(preset);
        const std::string file = SaveUnit(UnitOfPreset(preset), preset + ".tci");
        const std::vector<uint8_t> before = FileBytes(file);
        const size_t brightness = FileOffsetOf(before, "m_Display.disp[1].f1.b");
        const size_t gpiTime = FileOffsetOf(before, "m_Gpi.gpiTime[2].l");
        ASSERT_NE(brightness, 0u);
        ASSERT_NE(gpiTime, 0u);
        // Toggling between 0x35 and 0x36 guarantees the new value differs from the saved one.
        const uint8_t newBrightness = before[brightness] == 0x35 ? 0x36 : 0x35;

        const auto set = Zbrv(
            {"set", file, "m_Display.disp[1].f1.b=" + std::to_string(newBrightness), "m_Gpi.gpiTime[2].l=0x11223344"});
        ASSERT_EQ(set.status, 0) << set.err;
        std::vector<uint8_t> expected = before;
        expected[brightness] = newBrightness;
        // 0x11223344 is stored little-endian: 0x44, 0x33, 0x22, 0x11, each 0x11 below the last.
        for (size_t i = 0; i < 4; ++i) expected[gpiTime + i] = static_cast<uint8_t>(0x44 - 0x11 * i);
        // The whole file is compared, so any byte touched beyond these five fails the test.
        EXPECT_EQ(FileBytes(file), expected);

        const auto get = Zbrv({"get", "file:" + file, "m_Gpi.gpiTime[2].l"});
        // 0x11223344 read back in decimal is 287454020.
        EXPECT_EQ(get.out, "m_Gpi.gpiTime[2].l=287454020\n") << get.err;
    }
    // The new file took the old one's name; nothing is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().extension() == ".tci" || entry.path() == settings_) << entry.path();
}

TEST_F(ZbrvCli, RefusedFieldLeavesTheFileByteIdentical) {
    // The old layout has no m_Hdmi and an m_System that ends before the time source.
    const std::string file = SaveUnit(UnitOfPreset("old"), "old.tci");
    const std::vector<uint8_t> before = FileBytes(file);
    struct Case {
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {"m_Hdmi.font=11", "has no m_Hdmi section"},
        {"m_System.timeSource=1", "m_System.timeSource: the m_System section of "},
    };
    for (const Case& c : cases) {
        // A field the file has comes first: it must not reach the file either.
        const auto set = Zbrv({"set", file, "m_Gpi.gpi[0]=11", c.field});
        // Status 1 for a field the file cannot hold, not the usage status 2.
        EXPECT_EQ(set.status, 1) << c.field;
        EXPECT_NE(set.err.find(c.message), std::string::npos) << set.err;
        EXPECT_EQ(FileBytes(file), before) << c.field;
    }
    const auto get = Zbrv({"get", file, "m_Hdmi.font"});
    EXPECT_EQ(get.status, 1);
    EXPECT_NE(get.err.find("has no m_Hdmi section"), std::string::npos) << get.err;
}

TEST_F(ZbrvCli, DiffOfFilesAndUnits) {
    const size_t unit = UnitOfPreset("old");
    const std::string saved = SaveUnit(unit, "saved.tci");
    const std::string edited = (dir_ / "edited.tci").string();
    std::filesystem::copy_file(saved, edited);

    // The same file, once as a plain path and once as file:PATH: no output and status 0.
    const auto self = Zbrv({"diff", saved, "file:" + saved});
    EXPECT_EQ(self.status, 0) << self.err;
    EXPECT_EQ(self.out, "");

    // A unit and the file saved from it do not differ.
    const auto withUnit = Zbrv({"diff", Udp(unit), saved});
    EXPECT_EQ(withUnit.status, 0) << withUnit.err;
    EXPECT_EQ(withUnit.out, "");

    const auto before = Zbrv({"get", saved, "m_Gpi.gpi[0]"});
    ASSERT_EQ(before.status, 0) << before.err;
    // The number, without the caption of the GPI function list beside it.
    const std::string oldValue =
        before.out.substr(before.out.find('=') + 1, before.out.find_first_of(" \n") - before.out.find('=') - 1);
    // Toggling guarantees the edited value differs from the saved one.
    const std::string newValue = oldValue == "11" ? "12" : "11";  // "Start", "Stop"
    ASSERT_EQ(Zbrv({"set", edited, "m_Gpi.gpi[0]=" + newValue}).status, 0);
    const auto changed = Zbrv({"diff", Udp(unit), edited});
    // Status 1 reports that the two sides differ.
    EXPECT_EQ(changed.status, 1) << changed.err;
    // Numbers with their captions, as get shows them.
    const auto shown = [&](const std::string& file, bool asJson) {
        const auto get = Zbrv(asJson ? std::vector<std::string>{"get", file, "m_Gpi.gpi[0]", "--json"}
                                     : std::vector<std::string>{"get", file, "m_Gpi.gpi[0]"});
        return asJson ? json::parse(get.out)["m_Gpi.gpi[0]"].dump() : get.out.substr(get.out.find('=') + 1);
    };
    EXPECT_NE(shown(edited, false), newValue + "\n");  // the value list names both codes
    // The diff line is "field: A -> B", with A and B as get prints them; A loses get's trailing
    // newline and B keeps it as the line's end.
    EXPECT_EQ(changed.out, "m_Gpi.gpi[0]: " + shown(saved, false).substr(0, shown(saved, false).size() - 1) + " -> " +
                               shown(edited, false));
    EXPECT_EQ(changed.err, "");  // differing is an answer, not a failure
    const auto changedJson = Zbrv({"diff", Udp(unit), edited, "--json"});
    EXPECT_EQ(changedJson.status, 1) << changedJson.err;
    // The first difference must be the edited field, and its a and b values equal get --json's
    // values for each file.
    const json gpi = json::parse(changedJson.out)["differences"].at(0);
    EXPECT_EQ(gpi["field"], "m_Gpi.gpi[0]");
    EXPECT_EQ(gpi["a"].dump(), shown(saved, true));
    EXPECT_EQ(gpi["b"].dump(), shown(edited, true));

    // A unit of another layout: its sections beyond the old layout's are named once each.
    const auto json = Zbrv({"diff", edited, Udp(UnitOfPreset("moved")), "--json"});
    EXPECT_EQ(json.status, 1) << json.err;
    const auto parsed = json::parse(json.out);
    bool hdmiOnlyInB = false;
    for (const auto& d : parsed["differences"])
        if (d.contains("section") && d["section"] == "m_Hdmi") hdmiOnlyInB = d["only_in"] == "b";
    EXPECT_TRUE(hdmiOnlyInB) << json.out;
}

// One line of a frame trace: time, direction, link, unit, length, then one token per byte.
struct TraceEntry {
    std::string direction, link, unit;
    // The count the line itself gives, checked against the number of byte tokens read.
    size_t length = 0;
    std::vector<std::string> bytes;
};

std::vector<TraceEntry> ReadTrace(const std::string& path) {
    std::vector<TraceEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        TraceEntry entry;
        std::string time;
        // The time is read and dropped; a line that stops early leaves the remaining fields empty
        // or 0.
        words >> time >> entry.direction >> entry.link >> entry.unit >> entry.length;
        for (std::string byte; words >> byte;) entry.bytes.push_back(byte);
        entries.push_back(entry);
    }
    return entries;
}

// zbrv --trace through the built program: USB reports and UDP datagrams each way, the
// password code of every datagram and the new password of a password command masked.
TEST_F(ZbrvCli, TraceListsFramesWithThePasswordMasked) {
    const std::string trace = (dir_ / "frames.txt").string();
    const size_t index = OpenUnitIndex();
    // All three runs trace to the same file, and the counts below take frames of all three from
    // it, USB ones included.
    const auto get = Zbrv({"--trace", trace, "get", Udp(index), "m_System.timeSource"});
    ASSERT_EQ(get.status, 0) << get.err;
    const auto usb = Zbrv({"--trace", trace, "--sim-usb", "default", "get", "usb:0", "m_System.timeSource"});
    ASSERT_EQ(usb.status, 0) << usb.err;
    const auto mac = server_.UnitAt(index)->Mac();
    char macText[13];
    std::snprintf(macText, sizeof macText, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    auto args = HostOptions();
    args.insert(args.begin(),
                {"--trace", trace, "ksb", "password", "s3cret", "--mac", macText, "--yes", "--password", "old-one"});
    const auto password = Zbrv(args);
    ASSERT_EQ(password.status, 0) << password.err;

    const std::vector<TraceEntry> entries = ReadTrace(trace);
    size_t udpOut = 0, udpIn = 0, usbOut = 0, usbIn = 0, passwordCommands = 0;
    const std::string host = server_.HostText(index);
    for (const TraceEntry& e : entries) {
        // Each line's byte tokens match its stated length.
        ASSERT_EQ(e.bytes.size(), e.length);
        if (e.link == "usb") {
            (e.direction == "out" ? usbOut : usbIn)++;
            // Every USB report is 65 bytes.
            EXPECT_EQ(e.length, 65u);
            continue;
        }
        ASSERT_EQ(e.link, "udp");
        // Only datagrams of the chosen unit are counted; ksb password's run also lists the other
        // served hosts.
        if (e.unit == host) (e.direction == "out" ? udpOut : udpIn)++;
        ASSERT_GE(e.length, 18u);
        // Bytes 18 to 21 hold the password code and are masked in every UDP datagram; min keeps
        // the loop inside datagrams shorter than 22 bytes.
        for (size_t at = 18; at < std::min<size_t>(22, e.length); ++at) EXPECT_EQ(e.bytes[at], "**") << at;
        const std::string command = "50 61 73 73 77 6f 72 64 3a";  // "Password:"
        std::string text;
        for (size_t at = 22; at < e.length; ++at) text += (text.empty() ? "" : " ") + e.bytes[at];
        // Byte 17 equal to 01, with the payload from byte 22 starting with the password command
        // text, marks a password command.
        if (e.bytes[17] == "01" && text.rfind(command, 0) == 0) {
            ++passwordCommands;
            // Bytes 31 on, after the 22-byte head and the 9 characters of the command, carry the
            // new password and must all be masked.
            for (size_t at = 31; at < e.length; ++at) EXPECT_EQ(e.bytes[at], "**") << at;
            EXPECT_GT(e.length, 31u);
        }
    }
    EXPECT_GT(udpOut, 0u);
    EXPECT_GT(udpIn, 0u);
    EXPECT_GT(usbOut, 0u);
    // Each USB report sent got one back.
    EXPECT_EQ(usbIn, usbOut);
    EXPECT_EQ(passwordCommands, 1u);
    // Neither password code appears anywhere in the file.
    std::ifstream in(trace);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* secret : {"s3cret", "old-one"}) {
        // The trace's hex tokens are lowercase; both the little-endian bytes of each code and its
        // uppercase hex text, spelled as ASCII byte tokens, must be absent. E.g. a code 0x1A2B
        // would become " 31 41 32 42".
        const uint32_t code = PasswordCode(secret);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02x %02x %02x %02x", code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF,
                      code >> 24);
        EXPECT_EQ(text.find(hex), std::string::npos) << secret;
        std::snprintf(hex, sizeof hex, "%X", code);
        std::string asText;
        for (const char c : std::string(hex)) {
            char pair[4];
            std::snprintf(pair, sizeof pair, " %02x", static_cast<unsigned char>(c));
            asText += pair;
        }
        EXPECT_EQ(text.find(asText), std::string::npos) << secret;
    }
}

TEST(ZbrvCliUsb, SimulatedUsbUnitAnswersGetAndScan) {
    // /dev/null as settings keeps any stored settings out of this run.
    const auto scan = RunZbrv({"--settings", "/dev/null", "--sim-usb", "default", "scan", "--no-broadcast", "--json"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const json list = json::parse(scan.out);
    ASSERT_FALSE(list.empty());
    // The emulated unit is listed as usb:0, in the address and the unit column alike.
    EXPECT_EQ(list[0]["link"], "usb");
    EXPECT_EQ(list[0]["address"], "usb:0");
    EXPECT_EQ(list[0]["unit"], "usb:0");

    const auto get =
        RunZbrv({"--settings", "/dev/null", "--sim-usb", "default", "get", "usb:0", "m_System.timeSource"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out.rfind("m_System.timeSource=", 0), 0u) << get.out;
}

// A USB unit this user may not open says so and names the udev rule that grants access.
TEST(ZbrvCliUsb, UnitThatMayNotBeOpenedPointsToTheUdevRule) {
    const std::string units =
        (std::filesystem::temp_directory_path() / ("zbrv-cli-denied-" + std::to_string(::getpid()) + ".json")).string();
    // A units file for --sim-usb with one USB unit that this user may not open.
    std::ofstream(units) << R"({"units": [{"mac": "02:5A:42:00:01:09", "link": "usb", "usbPermission": false}]})";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"get", "usb:0", "m_System.name"}, std::vector<std::string>{"info", "usb:0"}}) {
        std::vector<std::string> args{"--settings", "/dev/null", "--sim-usb", units};
        args.insert(args.end(), command.begin(), command.end());
        const auto result = RunZbrv(args);
        // get and info alike fail with status 1, give the system's reason and name the rules file.
        EXPECT_EQ(result.status, 1) << command[0];
        EXPECT_NE(result.err.find("Can't open USB connection"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("70-zbrv-units.rules"), std::string::npos) << result.err;
    }
    std::filesystem::remove(units);
}

TEST(ZbrvCliUsb, UnitAndTheFileSavedFromItDoNotDiffer) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("zbrv-cli-usb-" + std::to_string(::getpid()) + ".tci")).string();
    // usb:0 and usb:2 in turn, the second run overwriting the file saved by the first.
    for (const std::string unit : {"usb:0", "usb:2"}) {
        const std::vector<std::string> global{"--settings", "/dev/null", "--sim-usb", "default"};
        auto save = global, diff = global;
        save.insert(save.end(), {"save", unit, file});
        diff.insert(diff.end(), {"diff", unit, file});
        ASSERT_EQ(RunZbrv(save).status, 0) << unit;
        const auto result = RunZbrv(diff);
        EXPECT_EQ(result.status, 0) << unit << "\n" << result.out << result.err;
        EXPECT_EQ(result.out, "") << unit;
    }
    std::filesystem::remove(file);
}

TEST(ZbrvCliUsb, FieldTheUnitDoesNotHaveIsRefusedWithTheUnitsText) {
    // usb:2 runs older firmware whose m_System ends before the time source byte.
    const auto set =
        RunZbrv({"--settings", "/dev/null", "--sim-usb", "default", "set", "usb:2", "m_System.timeSource=1"});
    // Status 1: the unit's own refusal, not a usage error, and its text is passed on.
    EXPECT_EQ(set.status, 1) << set.out;
    EXPECT_NE(set.err.find("Can't set parameter m_System.timeSource"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("Parameter does not exist in device"), std::string::npos) << set.err;
}

}  // namespace
}  // namespace zbrv
