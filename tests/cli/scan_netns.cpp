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
        locked.password = "secret";
        lan_ = std::make_unique<test::SimulatedLan>(std::vector<sim::UnitSpec>{
            test::LanUnit(0x10, kModeDisplay, {{"MODE", "B"}, {"SYSNAME", "Open"}}),
            locked,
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
    EXPECT_EQ(units.size(), 1u);
    EXPECT_TRUE(units.count("00204A100010"));

    units = Scan({"--protected"});
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units["00204A100003"]["protected"], true);
    EXPECT_EQ(units["00204A100010"]["protected"], false);

    units = Scan({"--protected", "--password", "secret"});
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units["00204A100003"]["protected"], false);
    EXPECT_EQ(units["00204A100003"]["name"], "Locked");

    // The right password opens the unit without --protected as well.
    units = Scan({"--password", "secret"});
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units["00204A100003"]["protected"], false);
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
