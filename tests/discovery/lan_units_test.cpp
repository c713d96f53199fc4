// Host probes, the refresh from listed hosts, and text and special commands, against
// simulated units on 127.0.0.x with an ephemeral port (no broadcast leaves this process).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "discovery/host_probe.h"
#include "discovery/unit_commands.h"
#include "discovery/unit_list_refresh.h"
#include "discovery/unit_texts.h"
#include "link/udp_channel.h"
#include "platform/settings.h"
#include "sim_units.h"

namespace zbrv {
namespace {

using test::LanUnit;
using test::Received;

// Wait for probes that are expected to fail, kept short so failing cases stay quick.
constexpr uint32_t kShortWaitMs = 150;

class LanUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Four units: index 0 is a plain display, 1 a display with scrambled answers, 2 a display
        // with a password, and 3 a master.
        sim::UnitSpec scrambled = LanUnit(0x02, kModeDisplay, {{"MODE", "L"}, {"SYSNAME", "Studio"}});
        scrambled.scrambled = true;
        sim::UnitSpec locked = LanUnit(0x03, kModeDisplay, {{"MODE", "B"}, {"SYSNAME", "Locked"}});
        locked.password = "secret";
        lan_ = std::make_unique<test::SimulatedLan>(std::vector<sim::UnitSpec>{
            LanUnit(0x01, kModeDisplay, {{"MODE", "B"}, {"GROUP", "1"}, {"SYSNAME", "Hall"}, {"TIMER1", "11"}}),
            scrambled,
            locked,
            LanUnit(0x04, kModeMaster, {{"MODE", "T"}, {"SYSNAME", "Master"}}),
        });
        sim::UdpServerOptions options;
        // Port 0 lets the system pick a free port, so runs never collide on a fixed one.
        options.port = 0;
        ASSERT_TRUE(lan_->Start(options)) << lan_->Server().Error();
        // The password code is process-wide state, so each test starts and ends with 0.
        SetGlobalPasswordCode(0);
    }
    void TearDown() override { SetGlobalPasswordCode(0); }

    // The address and port text of simulated unit `index`, as ProbeHost takes it.
    std::string Host(size_t index) const { return lan_->Server().HostText(index); }

    // Probes without recovery and keeps the host text on the record; the unit's recorded requests
    // are cleared so later checks see only the commands a test sends.
    DeviceInfo Probed(size_t index) {
        DeviceInfo unit;
        std::string error;
        EXPECT_TRUE(ProbeHost(Host(index), unit, false, error, 1000)) << error;
        unit.hostText = Host(index);
        (*lan_)[index].ClearRequests();
        return unit;
    }

    std::unique_ptr<test::SimulatedLan> lan_;
};

TEST_F(LanUnitsTest, ProbeSendsSetupRequestAndReadsTheAnswer) {
    // A non-zero code, to see it carried in the request bytes.
    SetGlobalPasswordCode(0x01020304);
    for (const bool recover : {false, true}) {
        (*lan_)[0].ClearRequests();
        DeviceInfo unit;
        std::string error;
        ASSERT_TRUE(ProbeHost(Host(0), unit, recover, error, 1000)) << error;
        EXPECT_EQ(unit.ipText, "127.0.0.2");
        EXPECT_EQ(unit.MacText(), "00204A100001");
        EXPECT_EQ(unit.Info("SYSNAME"), "Hall");
        // Only the plain probe marks the unit reachable by broadcast.
        EXPECT_EQ(unit.reachByBroadcast, !recover);
        EXPECT_FALSE(unit.isProtected);

        MacAddress mac{};
        LocalMac(mac.data());
        // The expected request uses this machine's MAC, the global code and the same recover flag.
        const SetupRequest expected = BuildSetupRequest(mac, 0x01020304, recover);
        const auto requests = Received((*lan_)[0], kPacketInfo);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], std::vector<uint8_t>(expected.begin(), expected.end()));
    }
}

TEST_F(LanUnitsTest, ProbeOfProtectedAndScrambledUnits) {
    DeviceInfo unit;
    std::string error;
    ASSERT_TRUE(ProbeHost(Host(2), unit, false, error, 1000)) << error;
    // Without its password the unit answers protected, and the product text says so.
    EXPECT_TRUE(unit.isProtected);
    EXPECT_EQ(ProductText(unit), "Protected");

    SetGlobalPasswordCode(PasswordCode("secret"));
    // With the code of "secret" set globally, the same probe gets the open answer.
    ASSERT_TRUE(ProbeHost(Host(2), unit, false, error, 1000)) << error;
    EXPECT_FALSE(unit.isProtected);
    EXPECT_EQ(unit.Info("SYSNAME"), "Locked");

    ASSERT_TRUE(ProbeHost(Host(1), unit, false, error, 1000)) << error;
    // The scrambled answer is read back as plain keys; MODE L shows as "LTC".
    EXPECT_TRUE(unit.scrambled);
    EXPECT_EQ(unit.Info("SYSNAME"), "Studio");
    EXPECT_EQ(ModeColumnText(unit), "LTC");
}

TEST_F(LanUnitsTest, ProbeWithoutAnswerTimesOut) {
    sim::Faults silent;
    silent.dropAll = true;
    (*lan_)[0].SetFaults(silent);
    DeviceInfo unit;
    std::string error;
    EXPECT_FALSE(ProbeHost(Host(0), unit, false, error, kShortWaitMs));
    EXPECT_EQ(error, "--Timeout Error on receive info packet.");

    sim::Faults foreign;
    // An answer of the wrong type counts as no answer.
    foreign.wrongAnswerType = true;
    (*lan_)[0].SetFaults(foreign);
    EXPECT_FALSE(ProbeHost(Host(0), unit, false, error, kShortWaitMs));
}

TEST_F(LanUnitsTest, RefreshFromListedHostsOnly) {
    platform::MemorySettings settings;
    platform::ScopedSettings scoped(settings);
    settings.SetInt(kManualHostsSection, "UseList", 1);
    settings.SetInt(kManualHostsSection, "DoBroadcast", 0);
    // The list is stored in chunks; a refresh reads them up to the first empty one.
    const std::string missing = "127.0.0.250:" + std::to_string(lan_->Server().Port());
    // Hosts0 starts with a comment entry, then Host(3), then the first five characters of Host(0);
    // Hosts1 holds the rest of Host(0) with trailing spaces, and the status lines below show
    // Host(0) whole and trimmed.
    settings.SetString(kManualHostsSection, "Hosts0", "# our units;" + Host(3) + ";" + Host(0).substr(0, 5));
    settings.SetString(kManualHostsSection, "Hosts1", Host(0).substr(5) + "  ;" + missing + ";;");
    // Hosts2 is missing, so this chunk is never read and Host(1) is not probed.
    settings.SetString(kManualHostsSection, "Hosts3", Host(1));

    DeviceScanner scanner;
    UnitListRefresh refresh(scanner);
    // The missing host then fails after 150 ms.
    refresh.probeWaitMs = kShortWaitMs;
    std::vector<std::string> status;
    refresh.onStatus = [&](const std::string& line) { status.push_back(line); };
    refresh.listUsbUnits = [] { return std::vector<std::string>{"Clock\tDisplay\tDesk"}; };
    std::atomic<int> finished{0};
    refresh.onFinished = [&] { ++finished; };
    refresh.Run();

    EXPECT_EQ(finished, 1);
    // DoBroadcast is 0, so no scan ran and no scan error was recorded.
    EXPECT_EQ(scanner.LastError(), "") << "no scan was started";
    EXPECT_EQ(refresh.UsbUnits(), std::vector<std::string>{"Clock\tDisplay\tDesk"});
    // The USB search comes first, then a Trying line and a found or not-found line for each host,
    // in list order; a found line adds the address that answered.
    const std::vector<std::string> expectedStatus = {
        "Searching for USB devices",
        "Trying " + Host(3),
        "Device " + Host(3) + " (127.0.0.5) found",
        "Trying " + Host(0),
        "Device " + Host(0) + " (127.0.0.2) found",
        "Trying " + missing,
        "Device " + missing + " not found",
    };
    EXPECT_EQ(status, expectedStatus);

    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    // Listed by MAC, so Host(0) with MAC ending 01 comes before Host(3).
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].hostText, Host(0));
    EXPECT_EQ(units[1].hostText, Host(3));
    // The recovery probe is tried first and these units answer it.
    EXPECT_FALSE(units[0].reachByBroadcast);
    // Host(1), in the unread chunk, got no probe.
    EXPECT_EQ(Received((*lan_)[1], kPacketInfo).size(), 0u);

    // Without the list the seeds stay and are merged into the next scan (which cannot
    // broadcast here and ends with its error).
    settings.SetInt(kManualHostsSection, "UseList", 0);
    settings.SetInt(kManualHostsSection, "DoBroadcast", 1);
    settings.SetInt(kManualHostsSection, "ScanUsb", 0);
    status.clear();
    // Waits for the scan the refresh starts, so its error and list can be checked.
    refresh.RunAndWait();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(status, std::vector<std::string>{"Searching for local Ethernet devices"});
    EXPECT_TRUE(refresh.UsbUnits().empty());
    // Both probed units stay through the failed scan.
    EXPECT_EQ(scanner.CopyUnits().size(), 2u);
    EXPECT_EQ(scanner.LastError(), "Send failed with socket error 10013 (Permission denied)");
}

// Listed hosts are probed side by side; what a refresh reports and lists must not change:
// the status lines in the list's order with the same texts, and exactly the hosts that
// answered, as probing one host after the other gives them.
TEST_F(LanUnitsTest, ParallelProbesReportAndListAsSequentialOnes) {
    const std::string port = std::to_string(lan_->Server().Port());
    // Loopback addresses where nothing listens: these hosts never answer.
    auto dead = [&](int last) { return "127.0.0." + std::to_string(last) + ":" + port; };
    // Five dead hosts at the start, between the live ones and at the end, so slow timeouts must
    // not reorder or drop the answers around them.
    const std::vector<std::string> hosts = {dead(240), Host(0),   dead(241), Host(3),  Host(1),
                                            dead(242), dead(243), Host(2),   dead(244)};
    std::string joined;
    for (const std::string& host : hosts) joined += (joined.empty() ? "" : ";") + host;

    platform::MemorySettings settings;
    platform::ScopedSettings scoped(settings);
    settings.SetInt(kManualHostsSection, "UseList", 1);
    settings.SetInt(kManualHostsSection, "DoBroadcast", 0);
    settings.SetInt(kManualHostsSection, "ScanUsb", 0);
    settings.SetString(kManualHostsSection, "Hosts0", joined);

    struct Outcome {
        std::vector<std::string> status;
        std::vector<DeviceInfo> units;
    };
    // Each call uses a fresh scanner and refresh; only maxProbesInFlight differs.
    auto refreshWith = [&](size_t inFlight) {
        Outcome outcome;
        DeviceScanner scanner;
        UnitListRefresh refresh(scanner);
        refresh.probeWaitMs = kShortWaitMs;
        refresh.maxProbesInFlight = inFlight;
        refresh.onStatus = [&](const std::string& line) { outcome.status.push_back(line); };
        refresh.Run();
        outcome.units = scanner.CopyUnits();
        return outcome;
    };
    // One probe at a time gives the reference result.
    const Outcome sequential = refreshWith(1);
    for (const size_t inFlight : {size_t{3}, kMaxProbesInFlight}) {
        SCOPED_TRACE(inFlight);
        const Outcome parallel = refreshWith(inFlight);
        EXPECT_EQ(parallel.status, sequential.status);
        ASSERT_EQ(parallel.units.size(), sequential.units.size());
        for (size_t i = 0; i < parallel.units.size(); ++i) {
            EXPECT_EQ(parallel.units[i].MacText(), sequential.units[i].MacText());
            EXPECT_EQ(parallel.units[i].hostText, sequential.units[i].hostText);
            EXPECT_EQ(parallel.units[i].ipText, sequential.units[i].ipText);
            EXPECT_EQ(parallel.units[i].infoText, sequential.units[i].infoText);
            EXPECT_EQ(parallel.units[i].isProtected, sequential.units[i].isProtected);
            EXPECT_EQ(parallel.units[i].reachByBroadcast, sequential.units[i].reachByBroadcast);
        }
    }

    // Exactly the live hosts, and every one of them.
    std::vector<std::string> listed;
    for (const DeviceInfo& unit : sequential.units) listed.push_back(unit.hostText);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> live = {Host(0), Host(1), Host(2), Host(3)};
    std::sort(live.begin(), live.end());
    EXPECT_EQ(listed, live);
    // Two status lines per host, so 18 for these 9 hosts.
    ASSERT_EQ(sequential.status.size(), 2 * hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_EQ(sequential.status[2 * i], "Trying " + hosts[i]);
        const bool isDead = hosts[i].rfind("127.0.0.24", 0) == 0;
        if (isDead) {
            EXPECT_EQ(sequential.status[2 * i + 1], "Device " + hosts[i] + " not found");
        }
    }
}

TEST(HostLines, SplitTrimAndSkipComments) {
    // Entries are split on ';' and trimmed of spaces and tabs; empty entries and those starting
    // with '#' are dropped.
    EXPECT_EQ(HostLines("a ;# b;\t;c:9000\t;#;d"), (std::vector<std::string>{"a", "c:9000", "d"}));
    EXPECT_TRUE(HostLines("").empty());
}

TEST_F(LanUnitsTest, TextCommandsReachTheRightUnitsWithTheRightBytes) {
    const std::vector<DeviceInfo> units = {Probed(0), Probed(1), Probed(2), Probed(3)};
    // Unit 2 answered protected, since no password code is set.
    ASSERT_TRUE(units[2].isProtected);
    std::string error;
    // SendGroup sends the text "Group:7".
    ASSERT_TRUE(SendGroup(units, 7, error)) << error;

    const auto plain = test::ReceivedAtLeast((*lan_)[0], kPacketText, 1);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], BuildTextCommand(units[0], "Group:7"));
    EXPECT_EQ(std::string(plain[0].begin() + kPayloadCodeAt, plain[0].end()), "Group:7");
    // Addressing byte 0, and, below, the target MAC taken from the sender MAC in the unit's own
    // answer header.
    EXPECT_EQ(plain[0][kAddressingAt], 0);
    EXPECT_TRUE(std::equal(plain[0].begin() + kTargetMacAt, plain[0].begin() + kPacketTypeAt,
                           units[0].header.begin() + kSenderMacAt));

    const auto scrambled = test::ReceivedAtLeast((*lan_)[1], kPacketText, 1);
    ASSERT_EQ(scrambled.size(), 1u);
    // A scrambled unit gets "E;" followed by the scrambled text, two bytes longer in all, so
    // Scramble keeps the length here.
    EXPECT_EQ(scrambled[0].size(), plain[0].size() + 2);
    EXPECT_EQ(std::string(scrambled[0].begin() + kPayloadCodeAt, scrambled[0].end()), "E;" + Scramble("Group:7"));

    // The master also receives the group command.
    ASSERT_EQ(test::ReceivedAtLeast((*lan_)[3], kPacketText, 1).size(), 1u);
    EXPECT_TRUE(Received((*lan_)[2], kPacketText).empty()) << "protected units get no text command";
    EXPECT_EQ((*lan_)[0].State().group, "7");
    EXPECT_EQ((*lan_)[1].State().group, "7");
    // The simulated units applied the group; the protected one was left out.
    EXPECT_EQ((*lan_)[3].State().group, "7");

    ASSERT_TRUE(SendPassword({units[0]}, "abc", error)) << error;
    // The password is the second text command unit 0 received, and it carries PasswordCode("abc")
    // in hex after "Password:".
    const auto password = test::ReceivedAtLeast((*lan_)[0], kPacketText, 2);
    ASSERT_EQ(password.size(), 2u);
    EXPECT_EQ((*lan_)[0].State().passwordCode, PasswordCode("abc"));
    char expected[32];
    std::snprintf(expected, sizeof expected, "Password:%X", PasswordCode("abc"));
    EXPECT_EQ(std::string(password[1].begin() + kPayloadCodeAt, password[1].end()), expected);

    // The unit is protected now: clear its password with the code it knows.
    SetGlobalPasswordCode(PasswordCode("abc"));
    ASSERT_TRUE(SendPassword({units[0]}, "", error)) << error;
    const auto cleared = test::ReceivedAtLeast((*lan_)[0], kPacketText, 3);
    ASSERT_EQ(cleared.size(), 3u);
    // After the empty password, the unit's stored code is back to 0.
    EXPECT_EQ(std::string(cleared[2].begin() + kPayloadCodeAt, cleared[2].end()), "Password:5C3E91A7");
    EXPECT_EQ((*lan_)[0].State().passwordCode, 0u);
}

TEST_F(LanUnitsTest, CommandsToNoUnitOrAFailingUnit) {
    std::string error;
    // An empty unit list fails with the same message for text, identify and reboot.
    EXPECT_FALSE(SendTextToUnits({}, "Group:1", error));
    EXPECT_EQ(error, "Device list is empty");
    EXPECT_FALSE(Identify({}, true, error));
    EXPECT_EQ(error, "Device list is empty");
    EXPECT_FALSE(RebootUnits({}, error));
    EXPECT_EQ(error, "Device list is empty");

    // A unit in another subnet is reached by broadcast, which this process may not send:
    // the loop stops there and the units behind it receive nothing.
    DeviceInfo routed = Probed(3);
    // Without host text and outside loopback, the unit is reached by broadcast.
    routed.hostText.clear();
    routed.ipText = "10.20.30.40";
    EXPECT_FALSE(SendGroup({Probed(0), routed, Probed(1)}, 9, error));
    EXPECT_EQ(error, "Send failed with socket error 10013 (Permission denied)");
    // Unit 0, ahead of the routed unit, received its command; unit 1, behind it, received none.
    EXPECT_EQ(test::ReceivedAtLeast((*lan_)[0], kPacketText, 1).size(), 1u);
    EXPECT_TRUE(Received((*lan_)[1], kPacketText).empty());
}

TEST_F(LanUnitsTest, IdentifyAndRebootAreSpecialCommands) {
    // The protected unit 2 sits between the others; it is skipped, while unit 1 behind it is still
    // identified.
    const std::vector<DeviceInfo> units = {Probed(0), Probed(2), Probed(1)};
    std::string error;
    ASSERT_TRUE(Identify(units, true, error)) << error;
    EXPECT_TRUE((*lan_)[0].State().identifying);
    EXPECT_TRUE((*lan_)[1].State().identifying);
    EXPECT_TRUE(Received((*lan_)[2], kPacketControl).empty()) << "protected units are not identified";

    const auto start = Received((*lan_)[0], kPacketControl);
    ASSERT_EQ(start.size(), 1u);
    // The start command is the control header for the unit, followed by kSpecialIdentify and 1.
    std::vector<uint8_t> expected = DatagramTo(&units[0], kPacketControl);
    expected.push_back(kSpecialIdentify);
    expected.push_back(1);
    EXPECT_EQ(start[0], expected);

    ASSERT_TRUE(Identify(units, false, error)) << error;
    // Sending with false ends identification.
    EXPECT_FALSE((*lan_)[0].State().identifying);

    (*lan_)[0].ClearRequests();
    ASSERT_TRUE(RebootUnits({units[0]}, error)) << error;
    const auto reboot = Received((*lan_)[0], kPacketControl);
    ASSERT_EQ(reboot.size(), 1u);
    // A reboot carries just one byte after the header.
    ASSERT_EQ(reboot[0].size(), kDatagramHeaderSize + 1);
    EXPECT_EQ(reboot[0][kPayloadCodeAt], kSpecialReboot);
}

TEST_F(LanUnitsTest, SpecialCommandWithoutAcknowledgementFails) {
    const DeviceInfo unit = Probed(0);
    sim::Faults silent;
    silent.dropAll = true;
    (*lan_)[0].SetFaults(silent);
    std::string error;
    EXPECT_FALSE(Identify({unit, Probed(1)}, true, error));
    // With no acknowledgement from unit 0, the call fails with a timeout.
    EXPECT_EQ(error, "Timeout while waiting for acknowledge");
    EXPECT_FALSE((*lan_)[1].State().identifying) << "the loop stops at the first failure";
}

}  // namespace
}  // namespace zbrv
