// Unit commands through the device on both links: the same call reaches a USB unit as a
// command frame and a LAN unit as a command datagram or a control request; commands a LAN
// unit cannot take are refused without sending.
#include <gtest/gtest.h>

#include <string>

#include "device_sim_fixture.h"
#include "link/flash_commands.h"

namespace zbrv {
namespace {

using testing::SimUnitRig;
using testing::Via;

// Each test runs once per link. SetUp connects to a unit built from the "moved" preset with a
// known restart delay, boot ROM version and chip id, so the queries below can check those exact
// numbers.
class DeviceCommands : public ::testing::TestWithParam<Via> {
protected:
    void SetUp() override {
        sim::UnitSpec unitSpec;
        unitSpec.preset = "moved";
        unitSpec.restartDelayMs = 2500;
        unitSpec.bootRom = 0x8C4E;
        unitSpec.chipId = 0x05000A3Cu;
        ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
    }

    // Built from GetParam() when the fixture is constructed, so the rig is already bound to the
    // link before SetUp runs.
    SimUnitRig rig{GetParam()};
};

TEST_P(DeviceCommands, QueriesAnswerFromTheUnit) {
    uint32_t delay = 0;
    ASSERT_TRUE(rig.device.GetRestartDelay(delay)) << rig.device.Error();
    EXPECT_EQ(delay, 2500u);
    uint32_t bootRom = 0;
    ASSERT_TRUE(rig.device.GetBootRomVersion(bootRom)) << rig.device.Error();
    EXPECT_EQ(bootRom, 0x8C4Eu);
    uint8_t id[4] = {};
    ASSERT_TRUE(rig.device.ReadChipId(id)) << rig.device.Error();
    // The chip id comes back little-endian: 0x05000A3C means id = {0x3C, 0x0A, 0x00, 0x05}. id[3]
    // is cast first so that shifting a byte of 0x80 or more by 24 does not go into an int's sign
    // bit.
    EXPECT_EQ(id[0] | id[1] << 8 | id[2] << 16 | static_cast<uint32_t>(id[3]) << 24, 0x05000A3Cu);
    uint16_t version = 0;
    ASSERT_TRUE(rig.device.QueryFirmwareVersion(version)) << rig.device.Error();
    EXPECT_EQ(version, 0x0311);
    uint16_t fromRecord = 0;
    // The second call must give the same number as the query sent to the unit.
    ASSERT_TRUE(rig.device.GetFirmwareVersion(fromRecord));
    EXPECT_EQ(fromRecord, 0x0311);
}

TEST_P(DeviceCommands, ControlCommandsChangeTheUnitsState) {
    // Each command must report success; the unit's state afterwards shows that each one took
    // effect.
    ASSERT_TRUE(rig.device.DoTestroutine(1)) << rig.device.Error();
    ASSERT_TRUE(rig.device.DoGpiTrigger(3)) << rig.device.Error();
    ASSERT_TRUE(rig.device.UpdateIndication(1)) << rig.device.Error();
    const sim::UnitState state = rig.unit->State();
    EXPECT_TRUE(state.testRoutine);
    EXPECT_EQ(state.lastGpiTrigger, 3);
    EXPECT_TRUE(state.updateIndication);
}

TEST_P(DeviceCommands, UsbOnlyCommandsAreRefusedOnTheLanWithoutSending) {
    // Empties the unit's log so that only this test's requests are in it.
    rig.unit->ClearRequests();
    const bool usb = rig.IsUsb();
    // Both calls succeed on USB and return false on the LAN. The third argument, 2026, is what
    // shows up in utc[2] below.
    EXPECT_EQ(rig.device.DoSetUtc(13, 12, 2026, 1, 2, 3), usb);
    EXPECT_EQ(rig.device.DoFunctionKey(152), usb);
    // On the LAN, the refusals sent nothing, and read/write mode is accepted there. On USB, the
    // time reached the unit and SetReadWriteMode fails.
    if (!usb) {
        EXPECT_TRUE(rig.unit->Requests().empty());
        EXPECT_TRUE(rig.device.SetReadWriteMode()) << rig.device.Error();
        EXPECT_TRUE(rig.unit->State().readWrite);
    } else {
        EXPECT_EQ(rig.unit->State().utc[2], 2026);
        EXPECT_FALSE(rig.device.SetReadWriteMode());
    }
}

// The lambda names the instances after the link, giving names such as
// DeviceCommands.QueriesAnswerFromTheUnit/Usb.
INSTANTIATE_TEST_SUITE_P(Links, DeviceCommands, ::testing::Values(Via::Usb, Via::Lan),
                         [](const auto& param) { return std::string(testing::ViaName(param.param)); });

}  // namespace
}  // namespace zbrv
