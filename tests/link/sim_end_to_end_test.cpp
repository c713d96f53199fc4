// The link layer against the unit simulator, over both links: firmware version, record
// ranges, a parameter write, a flash page, and a restart into the boot loader.
#include <gtest/gtest.h>

#include <numeric>

#include "link/flash_commands.h"
#include "link/parameter_access.h"
#include "link/record_transfer.h"
#include "model/default_record.h"
#include "platform/clock.h"
#include "platform/ui_hooks.h"
#include "sim/hid_backend.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace zbrv {
namespace {

// Little-endian 16-bit read: bytes {0x34, 0x12} at at give 0x1234.
uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The restartDelayMs of 1500 is the amount the restart tests later expect the fake clock to have
// slept at least.
sim::UnitSpec Spec(sim::Link link, const char* preset = "current") {
    sim::UnitSpec unitSpec;
    unitSpec.label = "e2e";
    unitSpec.link = link;
    unitSpec.preset = preset;
    unitSpec.mac = {0x00, 0x20, 0x4A, 0x10, 0x20, 0x30};
    unitSpec.firmware = 0x0312;
    unitSpec.restartDelayMs = 1500;
    return unitSpec;
}

// Members are built in declaration order. The clock and UI hooks are in place first, backend
// exists before port stores its address, and port exists before protocol; destruction runs in
// reverse.
class SimUsb : public ::testing::Test {
protected:
    // A failed ASSERT here only leaves Plug, so the calling test goes on. The bus must list
    // exactly one interface, which is opened as index 0.
    void Plug(sim::UnitSpec unitSpec) {
        unit = std::make_shared<sim::Unit>(unitSpec);
        backend.AddUnit(unit);
        ASSERT_EQ(port.Enumerate(), 1);
        ASSERT_TRUE(port.Open(0));
    }

    platform::FakeClock clock;
    platform::ScopedClock scopedClock{clock};
    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    sim::SimHidBackend backend;
    HidPort port{&backend};
    HidProtocol protocol{&port};
    std::shared_ptr<sim::Unit> unit;
};

TEST_F(SimUsb, VersionRangesAndParameter) {
    Plug(Spec(sim::Link::Usb));
    uint16_t version = 0;
    ASSERT_TRUE(Identify(protocol, &version)) << protocol.Error();
    EXPECT_EQ(version, 0x0312);
    EXPECT_TRUE(protocol.identified);

    const std::vector<uint8_t> config = unit->ConfigRecord();
    std::vector<uint8_t> table(53);
    ASSERT_TRUE(GetRange(protocol, table.data(), 0, 53, 4)) << protocol.Error();
    // Only bytes from 4 on are compared with the unit's record; the first four bytes of the read
    // buffer are not checked.
    EXPECT_TRUE(std::equal(table.begin() + 4, table.end(), config.begin() + 4));

    const std::vector<uint8_t> status = unit->StatusRecord();
    std::vector<uint8_t> statusTable(50);
    ASSERT_TRUE(GetStatRange(protocol, statusTable.data(), 0, 50, 0)) << protocol.Error();
    EXPECT_TRUE(std::equal(statusTable.begin(), statusTable.end(), status.begin()));

    // m_System byte 19 (image offset 1735, section at 1716), its size field unknown yet.
    const uint16_t systemAddress = U16(config, 11);
    // SetParameter fills sizeField from the unit's size byte at the section address. The value 4
    // lands 1735 - 1716 = 19 bytes past that address.
    uint8_t sizeField = 0;
    ASSERT_TRUE(SetParameter(protocol, 4, 1, {systemAddress, std::span<uint8_t>(&sizeField, 1), 1716, 1735}))
        << protocol.Error();
    EXPECT_EQ(sizeField, config[systemAddress]);
    EXPECT_EQ(unit->ConfigRecord()[systemAddress + 19], 4);
}

TEST_F(SimUsb, FlashPageAfterRestartIntoTheBootLoader) {
    Plug(Spec(sim::Link::Usb));
    ASSERT_TRUE(Identify(protocol));
    ASSERT_TRUE(StartBootLoader(protocol)) << protocol.Error();
    // The restart wait goes through the fake clock, so the 1500 ms delay from Spec shows up in
    // TotalSleptMs.
    EXPECT_GE(clock.TotalSleptMs(), 1500u);
    uint16_t version = 0;
    ASSERT_TRUE(GetFirmwareVersion(protocol, version));
    EXPECT_NE(version & kBootLoaderVersionBit, 0);

    uint32_t start = 0;
    ASSERT_TRUE(GetBootApplicationStart(protocol, start));
    std::vector<uint8_t> page(256);
    // iota over uint8_t wraps, so the page holds 3..255 and then 0, 1, 2.
    std::iota(page.begin(), page.end(), uint8_t{3});
    ASSERT_TRUE(ProgramFlash(protocol, start + 0x1000, page.data(), page.size())) << protocol.Error();
    std::vector<uint8_t> back(256);
    ASSERT_TRUE(ReadFlash(protocol, start + 0x1000, back.data(), back.size())) << protocol.Error();
    EXPECT_EQ(back, page);
}

class SimLan : public ::testing::Test {
protected:
    // Port 0 in the options lets the server pick its port. HostText(0) then gives the address the
    // link uses, and the unit's MAC is written into info.header at kSenderMacAt. This fixture
    // installs no fake clock; the one test that needs one builds its own.
    void Serve(sim::UnitSpec unitSpec) {
        unit = std::make_shared<sim::Unit>(unitSpec);
        server.AddUnit(unit);
        sim::UdpServerOptions options;
        options.port = 0;
        ASSERT_TRUE(server.Start(options)) << server.Error();
        info.hostText = server.HostText(0);
        const std::array<uint8_t, 6> mac = unit->Mac();
        std::copy(mac.begin(), mac.end(), info.header.begin() + kSenderMacAt);
        channel.timeoutMs = 300;
    }

    platform::ScriptedUiHooks ui;
    platform::ScopedUi scopedUi{ui};
    sim::UdpUnitServer server;
    std::shared_ptr<sim::Unit> unit;
    DeviceInfo info;
    UdpChannel channel;
};

TEST_F(SimLan, VersionRecordsAndParameter) {
    Serve(Spec(sim::Link::Lan, "moved"));
    EthernetCommandPort port(info);
    uint16_t version = 0;
    ASSERT_TRUE(GetFirmwareVersion(port, version)) << port.Error();
    EXPECT_EQ(version, 0x0312);

    std::vector<uint8_t> setup(2013, 0);
    ASSERT_TRUE(ReadWholeRecord(channel, info, DefaultSetupRecord(), setup)) << channel.Error();
    EXPECT_EQ(info.rawRecord, unit->ConfigRecord());
    // m_Head lies at its image place whatever the unit's layout.
    const uint16_t unitHead = U16(unit->ConfigRecord(), 7);
    // Entry 7 of the unit's record holds its head address, and the 30 bytes found there must match
    // image bytes 53..82.
    EXPECT_TRUE(std::equal(setup.begin() + 53, setup.begin() + 53 + 30, unit->ConfigRecord().begin() + unitHead));

    std::vector<uint8_t> status(960, 0);
    ASSERT_TRUE(ReadWholeStatus(channel, info, DefaultStatusRecord(), status)) << channel.Error();
    // Byte 52 is the first section place in the status image, and its size byte is expected to
    // read 12.
    EXPECT_EQ(status[52], 12);

    uint8_t range[24] = {};
    // Image offset 1716 with length 24 is translated to the unit's m_System address, so range[5]
    // matches the unit's byte at unitSystem + 5.
    ASSERT_TRUE(GetRange(channel, info, range, 1716, 24, 1)) << channel.Error();
    const uint16_t unitSystem = U16(unit->ConfigRecord(), 11);
    EXPECT_EQ(range[5], unit->ConfigRecord()[unitSystem + 5]);

    // Offset 1735 sits 19 bytes into m_System at 1716, so the value 4 lands at unitSystem + 19 in
    // the unit's record.
    ASSERT_TRUE(SetParameter(channel, info, 4, 1, 1735)) << channel.Error();
    EXPECT_EQ(unit->ConfigRecord()[unitSystem + 19], 4);
}

TEST_F(SimLan, OversizeRecordLeavesTheImage) {
    Serve(Spec(sim::Link::Lan, "oversize"));
    std::vector<uint8_t> setup(2013, 0xAA);
    EXPECT_FALSE(ReadWholeRecord(channel, info, DefaultSetupRecord(), setup));
    // A failed read leaves the image untouched, with every byte still 0xAA.
    EXPECT_EQ(setup, std::vector<uint8_t>(2013, 0xAA));
    EXPECT_EQ(channel.Error(), "Setup: Received size does not fit reported size.");
}

TEST_F(SimLan, FlashPageInTheBootLoader) {
    sim::UnitSpec unitSpec = Spec(sim::Link::Lan, "moved");
    unitSpec.startInBootLoader = true;
    Serve(unitSpec);
    EthernetCommandPort port(info);
    uint32_t start = 0;
    ASSERT_TRUE(GetBootApplicationStart(port, start)) << port.Error();
    std::vector<uint8_t> page(256);
    // Values run 9..255 and then 0..8, because uint8_t wraps.
    std::iota(page.begin(), page.end(), uint8_t{9});
    ASSERT_TRUE(ProgramFlash(port, start, page.data(), page.size())) << port.Error();
    std::vector<uint8_t> back(256);
    ASSERT_TRUE(ReadFlash(port, start, back.data(), back.size())) << port.Error();
    EXPECT_EQ(back, page);
}

TEST_F(SimLan, StartApplicationWaitsForTheVersionProbe) {
    // The fake clock is declared in the test body, so it covers only this test. The restart delay
    // of 1500 ms then shows up in TotalSleptMs.
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(clock);
    sim::UnitSpec unitSpec = Spec(sim::Link::Lan, "moved");
    unitSpec.startInBootLoader = true;
    Serve(unitSpec);
    EthernetCommandPort port(info);
    ASSERT_TRUE(StartApplication(port)) << port.Error();
    EXPECT_FALSE(unit->State().inBootLoader);
    EXPECT_GE(clock.TotalSleptMs(), 1500u);

    uint32_t bootRom = 0;
    ASSERT_TRUE(GetBootRomVersion(port, bootRom)) << port.Error();
    EXPECT_EQ(bootRom, 0x8C4Eu);
    ASSERT_TRUE(StartBootLoader(port)) << port.Error();
    // The clock is moved on by the spec's 1500 ms restart delay before the unit is checked as
    // present and in its boot loader.
    clock.Advance(1500);
    EXPECT_TRUE(unit->Present());
    EXPECT_TRUE(unit->State().inBootLoader);
}

TEST_F(SimLan, RefreshInfoKeepsAddressesAndImages) {
    Serve(Spec(sim::Link::Lan, "moved"));
    // A marker image is set so the test can show that RefreshInfo leaves the images and the host
    // text as they were while it reads the version, the PRODUCT entry and the MAC.
    info.setupImage = {1, 2, 3};
    ASSERT_TRUE(RefreshInfo(channel, info)) << channel.Error();
    EXPECT_EQ(info.FirmwareVersion(), 0x0312);
    EXPECT_EQ(info.Info("PRODUCT"), "64");
    EXPECT_EQ(info.hostText, server.HostText(0));
    EXPECT_EQ(info.setupImage, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(info.Mac(), unit->Mac());
}

}  // namespace
}  // namespace zbrv
