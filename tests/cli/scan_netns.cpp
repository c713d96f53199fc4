// `zbrv scan` with its broadcast, inside a private network namespace where simulated units
// listen on 0.0.0.0:8051 of the loopback interface.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "cli/zbrv_runner.h"
#include "discovery/sim_units.h"
#include "discovery/unit_texts.h"

namespace zbrv {
namespace {

using nlohmann::json;

class ZbrvBroadcastScan : public ::testing::Test {
protected:
    void SetUp() override {
        sim::UnitSpec locked = test::LanUnit(0x03, kModeDisplay, {{"MODE", "B"}, {"SYSNAME", "Locked"}});
        // A record that fits one LAN answer, so that the master can be connected.
        sim::UnitSpec master = test::LanUnit(0x20, kModeMaster, {{"MODE", "T"}, {"SYSNAME", "Master"}});
        master.preset = "moved";
        locked.password = "secret";
        lan_ = std::make_unique<test::SimulatedLan>(std::vector<sim::UnitSpec>{
            test::LanUnit(0x10, kModeDisplay, {{"MODE", "B"}, {"SYSNAME", "Open"}}),
            locked,
            master,
            test::LanUnit(0x30, kModeClock, {{"MODE", "N"}, {"SYSNAME", "Clock"}}),
        });
        sim::UdpServerOptions options;
        options.broadcast = true;
        ASSERT_TRUE(lan_->Start(options)) << lan_->Server().Error();
    }

    // The units `zbrv scan` lists, by MAC.
    std::map<std::string, json> Scan(std::vector<std::string> options) {
        std::vector<std::string> args{"--settings", "/dev/null", "scan", "--no-usb", "--json"};
        args.insert(args.end(), options.begin(), options.end());
        const test::RunResult result = test::RunZbrv(args);
        EXPECT_EQ(result.status, 0) << result.err;
        std::map<std::string, json> units;
        for (const json& unit : json::parse(result.out)) units[unit["mac"].get<std::string>()] = unit;
        return units;
    }

    std::unique_ptr<test::SimulatedLan> lan_;
};

TEST_F(ZbrvBroadcastScan, ProtectedUnitsOnlyWhenAskedForAndOpenWithTheirPassword) {
    std::map<std::string, json> units = Scan({});
    EXPECT_EQ(units.size(), 3u);
    EXPECT_TRUE(units.count("00204A100010"));
    EXPECT_FALSE(units.count("00204A100003"));

    units = Scan({"--protected"});
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units["00204A100003"]["protected"], true);
    EXPECT_EQ(units["00204A100010"]["protected"], false);

    units = Scan({"--protected", "--password", "secret"});
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units["00204A100003"]["protected"], false);
    EXPECT_EQ(units["00204A100003"]["name"], "Locked");

    // The right password opens the unit without --protected as well.
    units = Scan({"--password", "secret"});
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units["00204A100003"]["protected"], false);
}

// The command line lists KSB masters too; --mode chooses by mode byte.
TEST_F(ZbrvBroadcastScan, ListsMastersAndFiltersByMode) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> macs;
    };
    const Case cases[] = {
        {{}, {"00204A100010", "00204A100020", "00204A100030"}},
        {{"--mode", "1"}, {"00204A100020"}},
        {{"--mode", "2", "--mode", "3"}, {"00204A100010", "00204A100030"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> listed;
        for (const auto& [mac, unit] : Scan(c.options)) listed.push_back(mac);
        EXPECT_EQ(listed, c.macs) << (c.options.empty() ? "" : c.options[1]);
    }
    const auto master = test::RunZbrv({"--settings", "/dev/null", "scan", "--no-usb", "--json"});
    for (const json& unit : json::parse(master.out)) {
        if (unit["mac"] == "00204A100020") EXPECT_EQ(unit["mode"], "Master");
    }

    const auto bad = test::RunZbrv({"--settings", "/dev/null", "scan", "--no-usb", "--mode", "256"});
    EXPECT_EQ(bad.status, 2) << bad.err;

    // A master named by its MAC is found by the scan that looks for it.
    const auto info = test::RunZbrv({"--settings", "/dev/null", "info", "00204A100020", "--json"});
    EXPECT_EQ(info.status, 0) << info.err;
}

// Socket errors keep the product's text and add the system's reason. Names are resolved
// inside this namespace, where nothing can be asked.
TEST(ZbrvSocketErrors, NameThatCannotBeResolvedSaysWhy) {
    const auto result = test::RunZbrv({"--settings", "/dev/null", "get", "udp:nosuch.invalid", "m_System.name"});
    EXPECT_EQ(result.status, 1);
    const size_t at = result.err.find("no answer from nosuch.invalid: Error 1100");
    ASSERT_NE(at, std::string::npos) << result.err;
    const size_t open = result.err.find(" (", at);
    ASSERT_NE(open, std::string::npos) << result.err;
    EXPECT_GT(result.err.find(')', open), open + 3) << result.err;
}

}  // namespace
}  // namespace zbrv
