// Broadcast scans, broadcast commands and the full refresh, inside a private network
// namespace where simulated units listen on 0.0.0.0:8051 of the loopback interface.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "discovery/device_scanner.h"
#include "discovery/unit_commands.h"
#include "discovery/unit_list_refresh.h"
#include "discovery/unit_texts.h"
#include "platform/settings.h"
#include "sim_units.h"

namespace zbrv {
namespace {

using test::LanUnit;
using test::Received;

// The silent interval for each scanner in this file. A pass ends once no answer has come for this
// long, so a short value keeps every scan quick.
constexpr uint32_t kSilentMs = 250;

// Keeps the MAC texts in the order the records came. A single expectation can then check both
// which units were listed and their order.
std::vector<std::string> Macs(const std::vector<DeviceInfo>& units) {
    std::vector<std::string> macs;
    for (const DeviceInfo& unit : units) macs.push_back(unit.MacText());
    return macs;
}

class BroadcastScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::UnitSpec locked = LanUnit(0x03, kModeDisplay, {{"MODE", "B"}, {"SYSNAME", "Locked"}});
        locked.password = "secret";
        // A test reaches a unit by its place in this list: 0 is Hall, 2 is the locked unit and 5
        // is Overlay.
        lan_ = std::make_unique<test::SimulatedLan>(std::vector<sim::UnitSpec>{
            LanUnit(0x30, kModeDisplay, {{"MODE", "B"}, {"GROUP", "1,5"}, {"SYSNAME", "Hall"}}),
            LanUnit(0x10, kModeClock, {{"MODE", "L"}, {"SYSNAME", "Clock"}}),
            locked,
            LanUnit(0x01, kModeMaster, {{"MODE", "T"}, {"SYSNAME", "Master"}}),
            LanUnit(0x04, 4, {{"SYSNAME", "Pc"}}),
            LanUnit(0x20, kModeOverlay, {{"MODE", "U"}, {"GROUP", "5"}, {"SYSNAME", "Overlay"}}),
        });
        sim::UdpServerOptions options;
        options.broadcast = true;
        // A fatal failure in SetUp skips the test body, and the server's error text is shown.
        ASSERT_TRUE(lan_->Start(options)) << lan_->Server().Error();
        scanner_.SetSilentIntervalMs(kSilentMs);
        // Clears any code left by another test, so the requests carry code 0 unless a test sets a
        // password. TearDown clears it again.
        SetGlobalPasswordCode(0);
    }
    void TearDown() override { SetGlobalPasswordCode(0); }

    // An empty filter lists every mode. The call blocks until the pass has ended.
    void Scan(std::vector<uint8_t> filter = {}) {
        ASSERT_TRUE(scanner_.StartScan(std::move(filter))) << scanner_.LastError();
        scanner_.WaitIdle();
    }

    std::unique_ptr<test::SimulatedLan> lan_;
    DeviceScanner scanner_;
};

TEST_F(BroadcastScanTest, ConnectionFilterListsUnitsInMacOrderWithoutProtectedOnes) {
    Scan(kConnectionModeFilter);
    // The units are served as 0x30, 0x10, 0x20 but listed as 0x10, 0x20, 0x30. The master and the
    // mode-4 unit fall outside the filter, and the locked unit is dropped.
    EXPECT_EQ(Macs(scanner_.CopyUnits()), (std::vector<std::string>{"00204A100010", "00204A100020", "00204A100030"}));
    // Even a pass that ended normally, through its silent interval, leaves this receive error text
    // in LastError.
    EXPECT_EQ(scanner_.LastError(), "*receive error no. 10060 ");
    // Hall's groups "1,5" and Overlay's "5" merge into {1, 5}, each number once.
    EXPECT_EQ(scanner_.GroupSet(), (std::vector<uint8_t>{1, 5}));
    // Only the two units whose groups include 5, which are Hall and Overlay.
    EXPECT_EQ(scanner_.CopyUnits(5).size(), 2u);

    // The filter held for that scan only.
    Scan();
    // All six units except the locked one, which is dropped by default.
    EXPECT_EQ(scanner_.CopyUnits().size(), 5u);

    // One info request per scan reached Hall, sent with an all-0xFF target byte.
    const std::vector<std::vector<uint8_t>> requests = Received((*lan_)[0], kPacketInfo);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0][kTargetMacAt], 0xFF);
    EXPECT_EQ(PasswordCodeOf(requests[0].data()), 0u);
}

TEST_F(BroadcastScanTest, ProtectedUnitsListedOrOpenedByPassword) {
    // Protected units stay in the list as records without details instead of being dropped.
    scanner_.SetDropProtected(false);
    Scan({kModeDisplay});
    std::vector<DeviceInfo> units = scanner_.CopyUnits();
    ASSERT_EQ(Macs(units), (std::vector<std::string>{"00204A100003", "00204A100030"}));
    EXPECT_TRUE(units[0].isProtected);
    EXPECT_EQ(ProductText(units[0]), "Protected");

    // The password's code goes into the next pass's requests, and the locked unit then answers in
    // full.
    scanner_.SetPassword("secret");
    Scan({kModeDisplay});
    units = scanner_.CopyUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_FALSE(units[0].isProtected);
    EXPECT_EQ(units[0].Info("SYSNAME"), "Locked");
    const auto requests = Received((*lan_)[2], kPacketInfo);
    const uint32_t code = PasswordCode("secret");
    // The code is stored low byte first: byte 0 holds its lowest 8 bits and byte 3 its highest.
    EXPECT_EQ(requests.back()[kPasswordCodeAt], static_cast<uint8_t>(code));
    EXPECT_EQ(requests.back()[kPasswordCodeAt + 3], static_cast<uint8_t>(code >> 24));
}

// A password typed while a pass runs belongs to the next pass: the units of this one were
// asked with the code the pass sent, and are recorded with it.
TEST_F(BroadcastScanTest, APasswordChangedDuringAPassIsNotRecordedAsTheCodeItSent) {
    sim::Faults slow;
    // The locked unit answers 300 ms late. The 1000 ms silent interval keeps the pass open until
    // that late answer arrives.
    slow.delayMs = 300;
    (*lan_)[2].SetFaults(slow);
    scanner_.SetSilentIntervalMs(1000);
    scanner_.SetDropProtected(false);
    ASSERT_TRUE(scanner_.StartScan({kModeDisplay}));
    while (Received((*lan_)[2], kPacketInfo).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    scanner_.SetPassword("secret");
    scanner_.WaitIdle();
    const std::vector<DeviceInfo> units = scanner_.CopyUnits();
    ASSERT_EQ(Macs(units), (std::vector<std::string>{"00204A100003", "00204A100030"}));
    EXPECT_TRUE(units[0].isProtected);
    // Both codes on the record stay 0, the code this pass sent, even though the answer came after
    // the password was set.
    EXPECT_EQ(units[0].infoCode, 0u);
    EXPECT_EQ(units[0].refusedCode, 0u);
    // The scanner itself already holds the new code for its next pass.
    EXPECT_EQ(scanner_.ScanPasswordCode(), PasswordCode("secret"));
}

TEST_F(BroadcastScanTest, SeedsSurviveEveryScanAndASecondStartIsRefused) {
    // No simulated unit has MAC 0x99, so this record can only come from the seed list.
    DeviceInfo listed = test::Unit(test::MacOf(0x99), kModeDisplay, "SYSNAME:far", "10.1.1.1");
    listed.hostText = "far-away:9000";
    scanner_.SetSeeds({listed});

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread::id callbackThread;
    // Records which thread ran the callback, to show it runs on the scanner's thread and not the
    // test's.
    scanner_.SetCallback([&] {
        std::lock_guard lock(mutex);
        callbackThread = std::this_thread::get_id();
        done = true;
        ended.notify_all();
    });
    ASSERT_TRUE(scanner_.StartScan());
    EXPECT_TRUE(scanner_.IsBusy());
    // A refused start sets the error text but leaves the running pass alone.
    EXPECT_FALSE(scanner_.StartScan());
    EXPECT_EQ(scanner_.LastError(), "Scan already in progress.");
    {
        std::unique_lock lock(mutex);
        // The ten-second bound makes a callback that never runs fail the test instead of hanging
        // it.
        ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    scanner_.WaitIdle();
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    EXPECT_FALSE(scanner_.IsBusy());
    const std::vector<DeviceInfo> units = scanner_.CopyUnits();
    // Five unprotected answers plus the seed give six. The seed's MAC 00204A100099 sorts after
    // every other MAC, so it comes last.
    ASSERT_EQ(units.size(), 6u) << "the running scan went on";
    EXPECT_EQ(units.back().hostText, "far-away:9000");
}

TEST_F(BroadcastScanTest, StopRequestEndsThePass) {
    sim::Faults slow;
    slow.delayMs = 150;
    (*lan_)[0].SetFaults(slow);
    scanner_.SetSilentIntervalMs(3000);
    ASSERT_TRUE(scanner_.StartScan());
    // Answers keep the pass alive for 3 s after the last one; the request ends it at the
    // next datagram.
    while (scanner_.LastPassStatistics().datagrams < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    scanner_.RequestStop();
    const auto asked = std::chrono::steady_clock::now();
    scanner_.WaitIdle();
    // Ending well under the 3 s silent interval shows that the stop ended the pass, not the
    // silence.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(2500));
}

TEST_F(BroadcastScanTest, RefreshProbesListedHostsThenScans) {
    // The in-memory settings hold the manual host list for this test only. Hosts0 is the Clock
    // unit (index 1), and the USB scan is switched off.
    platform::MemorySettings settings;
    platform::ScopedSettings scoped(settings);
    settings.SetInt(kManualHostsSection, "UseList", 1);
    settings.SetInt(kManualHostsSection, "ScanUsb", 0);
    settings.SetString(kManualHostsSection, "Hosts0", lan_->Server().HostText(1));

    UnitListRefresh refresh(scanner_);
    std::vector<std::string> status;
    refresh.onStatus = [&](const std::string& line) { status.push_back(line); };
    std::atomic<int> finished{0};
    refresh.onFinished = [&] { ++finished; };
    // Runs the probes and then the scan, and returns after onFinished has been called exactly
    // once.
    refresh.RunAndWait();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(status.back(), "Searching for local Ethernet devices");
    const std::vector<DeviceInfo> units = scanner_.CopyUnits();
    // The probed Clock unit appears only once.
    EXPECT_EQ(Macs(units), (std::vector<std::string>{"00204A100010", "00204A100020", "00204A100030"}));
    // The broadcast answer replaced the probed record of the same unit.
    EXPECT_EQ(units[0].hostText, "");
    EXPECT_TRUE(units[0].reachByBroadcast);
}

TEST_F(BroadcastScanTest, CommandsToAnotherSubnetGoByBroadcastToOneMac) {
    Scan();
    // The group-5 units sorted by MAC are 0x20 and 0x30, so the front one is Overlay, served at
    // index 5.
    DeviceInfo routed = scanner_.CopyUnits(5).front();
    ASSERT_EQ(routed.MacText(), "00204A100020");
    // This address is not the unit's own, so the command must go out by broadcast, addressed to
    // Overlay's MAC.
    routed.ipText = "10.20.30.40";
    std::string error;
    ASSERT_TRUE(SendGroup({routed}, 12, error)) << error;
    const auto received = test::ReceivedAtLeast((*lan_)[5], kPacketText, 1);
    ASSERT_EQ(received.size(), 1u);
    // The datagram is the header followed by the 8 bytes of "Group:12", with no terminator.
    EXPECT_EQ(received[0].size(), kDatagramHeaderSize + std::string("Group:12").size());
    EXPECT_EQ((*lan_)[5].State().group, "12");
    EXPECT_EQ((*lan_)[0].State().group, "1,5") << "units with another MAC ignore it";

    // The recover command goes to all units at once: an all-0xFF target and the payload bytes 9,
    // 1.
    ASSERT_TRUE(SendRecoverCommand(error)) << error;
    for (size_t i = 0; i < lan_->Size(); ++i) {
        if (i == 2) continue;  // a protected unit refuses it
        const auto special = test::ReceivedAtLeast((*lan_)[i], kPacketControl, 1);
        ASSERT_EQ(special.size(), 1u) << i;
        EXPECT_EQ(special[0][kTargetMacAt], 0xFF);
        EXPECT_EQ(std::vector<uint8_t>(special[0].begin() + kPayloadCodeAt, special[0].end()),
                  (std::vector<uint8_t>{9, 1}));
    }
}

// A thousand units on one server, all answering within a single pass.
TEST(LargeLan, OnePassListsAThousandUnits) {
    std::vector<sim::UnitSpec> specs;
    for (int i = 0; i < 1000; ++i) {
        // The groups cycle through 1 to 60.
        sim::UnitSpec unitSpec = LanUnit(0, kModeDisplay, {{"MODE", "B"}, {"GROUP", std::to_string(i % 60 + 1)}});
        // Bytes 4 and 5 hold i, which keeps every MAC distinct. Byte 3 shuffles the MAC order away
        // from the serving order: i = 7 gives 7*37 % 256 = 3, so its MAC is 00204A030007.
        unitSpec.mac = {0x00,
                        0x20,
                        0x4A,
                        static_cast<uint8_t>(i * 37 % 256),
                        static_cast<uint8_t>(i >> 8),
                        static_cast<uint8_t>(i)};
        specs.push_back(unitSpec);
    }
    test::SimulatedLan lan(specs);
    sim::UdpServerOptions options;
    options.broadcast = true;
    ASSERT_TRUE(lan.Start(options)) << lan.Server().Error();
    DeviceScanner scanner;
    scanner.SetSilentIntervalMs(kSilentMs);
    ASSERT_TRUE(scanner.StartScan());
    scanner.WaitIdle();
    const std::vector<DeviceInfo> units = scanner.CopyUnits();
    EXPECT_EQ(units.size(), 1000u);
    // The list must follow DeviceInfo::Less, which is the order the scanner keeps.
    EXPECT_TRUE(
        std::is_sorted(units.begin(), units.end(), [](const DeviceInfo& a, const DeviceInfo& b) { return a.Less(b); }));
}

}  // namespace
}  // namespace zbrv
