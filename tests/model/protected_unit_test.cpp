// A protected LAN unit ends every kind of request at once with the password message: when it
// answers with the protected packet type, and when it ignores requests with a wrong password
// code after its info answer said it is protected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device_sim_fixture.h"
#include "link/device_info.h"
#include "link/udp_channel.h"
#include "model/field_catalogue.h"
#include "model/field_write.h"

namespace zbrv {
namespace {

using testing::SimUnitRig;
using testing::Via;

// Puts the process-wide password code back when the test ends.
class ScopedPasswordCode {
public:
    explicit ScopedPasswordCode(uint32_t code) : previous_(GlobalPasswordCode()) { SetGlobalPasswordCode(code); }
    ~ScopedPasswordCode() { SetGlobalPasswordCode(previous_); }

private:
    uint32_t previous_;
};

struct Request {
    const char* what;
    std::function<bool(Device&)> run;
    bool needsRecord = false;  // a field write goes out only with the unit's record in hand
};

std::vector<Request> EveryRequestKind() {
    return {
        {"control request", [](Device& d) { return d.DoTestroutine(1); }},
        {"version query",
         [](Device& d) {
             uint32_t version = 0;
             return d.GetBootRomVersion(version);
         }},
        {"profile store", [](Device& d) { return d.StoreProfile(2); }},
        {"profile load", [](Device& d) { return d.LoadProfile(2); }},
        {"parameter write",
         [](Device& d) {
             const FieldRef field = *FindField("m_Display.disp[0].f1.b");
             return WriteFieldBits(d, field, kWholeField, (ReadNumber(d.Setup(), field) + 1) & 0x0F) ==
                    WriteOutcome::Written;
         },
         true},
        {"command frame",
         [](Device& d) {
             uint16_t version = 0;
             return d.QueryFirmwareVersion(version);
         }},
        // Last: a connect with another code than the unit's info answer carried asks for that
        // answer first, and the refusal it learns keeps every later request from going out.
        {"record read", [](Device& d) { return d.Connect(); }},
    };
}

sim::UnitSpec ProtectedUnit() {
    sim::UnitSpec unitSpec;
    unitSpec.preset = "moved";
    unitSpec.password = "secret";
    return unitSpec;
}

// The unit was open to the code of the scan; the code now sent is another one. Each request
// goes out once and its protected answer ends it.
TEST(ProtectedUnit, ProtectedAnswerEndsEveryRequestAtOnce) {
    SimUnitRig rig(Via::Lan);
    ScopedPasswordCode right(PasswordCode("secret"));
    ASSERT_TRUE(rig.StartAndConnect(ProtectedUnit())) << rig.device.Error();
    ScopedPasswordCode wrong(PasswordCode("guess"));
    rig.ui.SetDefaultAnswer(platform::MessageResult::Ok);
    for (const Request& request : EveryRequestKind()) {
        rig.unit->ClearRequests();
        EXPECT_FALSE(request.run(rig.device)) << request.what;
        EXPECT_NE(rig.device.Error().find(kProtectedUnitText), std::string::npos)
            << request.what << ": " << rig.device.Error();
        EXPECT_EQ(rig.unit->Requests().size(), 1u) << request.what;
    }
}

// The unit leaves wrong-code requests unanswered. Its info answer refused the code, so
// requests with that code are not sent at all; the right code later goes through.
TEST(ProtectedUnit, UnitThatIgnoresAWrongCodeIsNotAskedWithIt) {
    SimUnitRig rig(Via::Lan);
    sim::UnitSpec unitSpec = ProtectedUnit();
    unitSpec.faults.ignoreWrongPassword = true;
    ScopedPasswordCode none(0);
    ASSERT_TRUE(rig.Start(unitSpec));
    ASSERT_TRUE(rig.device.Info().isProtected);
    rig.ui.SetDefaultAnswer(platform::MessageResult::Ok);
    for (const Request& request : EveryRequestKind()) {
        if (request.needsRecord) continue;
        rig.unit->ClearRequests();
        EXPECT_FALSE(request.run(rig.device)) << request.what;
        EXPECT_NE(rig.device.Error().find(kProtectedUnitText), std::string::npos)
            << request.what << ": " << rig.device.Error();
        EXPECT_TRUE(rig.unit->Requests().empty()) << request.what;
    }
    // The connect told the operator where the password goes.
    ASSERT_FALSE(rig.ui.Messages().empty());
    EXPECT_NE(rig.ui.Messages()[0].text.find(kProtectedUnitText), std::string::npos);

    ScopedPasswordCode right(PasswordCode("secret"));
    EXPECT_TRUE(rig.device.Connect()) << rig.device.Error();
    EXPECT_TRUE(rig.device.DoTestroutine(1)) << rig.device.Error();
    EXPECT_TRUE(rig.unit->State().testRoutine);
}

// Connected with the unit's code, then another code is in force. Reconnect asks only for the
// info answer and ends at once with the password message, whether the unit answers wrong
// codes with the protected type or ignores them; with the unit's code it reconnects.
TEST(ProtectedUnit, ReconnectWithAnotherCodeAsksTheInfoAnswerFirst) {
    for (const bool ignores : {false, true}) {
        SCOPED_TRACE(ignores ? "ignores wrong codes" : "answers protected");
        SimUnitRig rig(Via::Lan);
        sim::UnitSpec unitSpec = ProtectedUnit();
        unitSpec.faults.ignoreWrongPassword = ignores;
        ScopedPasswordCode right(PasswordCode("secret"));
        ASSERT_TRUE(rig.StartAndConnect(unitSpec)) << rig.device.Error();
        {
            ScopedPasswordCode wrong(PasswordCode("guess"));
            rig.unit->ClearRequests();
            EXPECT_FALSE(rig.device.Reconnect());
            EXPECT_NE(rig.device.Error().find(kProtectedUnitText), std::string::npos) << rig.device.Error();
            const std::vector<sim::LoggedRequest> requests = rig.unit->Requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].packetType, kPacketInfo);
            ASSERT_FALSE(rig.ui.Messages().empty());
            EXPECT_EQ(rig.ui.Messages().back().text.rfind("Unable to connect to device\n", 0), 0u);
        }
        EXPECT_TRUE(rig.device.Reconnect()) << rig.device.Error();
    }
}

}  // namespace
}  // namespace zbrv
