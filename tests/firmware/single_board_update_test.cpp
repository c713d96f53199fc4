// The single-board update end to end: a simulated LAN unit on loopback, the flash update
// over Ethernet and the application copied by SCP to a real OpenSSH server
// (ssh_test_server.h), then the reboot. Skipped where sshd cannot run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "firmware/flash_update.h"
#include "firmware/ssh_test_server.h"
#include "firmware/tcf_file.h"
#include "model/device.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "platform/unit_secrets.h"
#include "sim/unit.h"
#include "support/sim_attach.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;
using sshtest::ReadText;

// The simulated unit reports this product and firmware, and Update composes its file with the same
// values.
constexpr uint8_t kProduct = 64;
constexpr uint16_t kFirmware = 0x0311;
constexpr const char* kApplicationName = "app.bin";
constexpr const char* kWarning =
    "WARNING!\n\nThe module will stop working while updating its flash memory.\n\nDo you want to continue?";

// 70000 bytes. Adding i/256 shifts each 256-byte block: i=0 gives 0, while i=256 gives 7425, which
// wraps to 1. So no two blocks are equal, and a misplaced block would change the copy.
std::string Application() {
    std::string data;
    for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 29 + i / 256);
    return data;
}

// Joins the simulated LAN unit with the shared sshd. The unit is flashed over Ethernet, and its
// application goes by SCP to the server's home.
class SingleBoardUpdate : public test::SimLinkEnvironment, public sshtest::SshServerTest {
protected:
    void SetUp() override {
        SshServerTest::SetUp();
        if (IsSkipped()) return;
        // A per-PID temporary folder holds the composed update file.
        dir = fs::temp_directory_path() / ("zbrv_single_board_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The four secrets the update reads: host key fingerprint, user, password and remote
        // folder.
        settings.SetString(platform::kSecretsSection, platform::kSshFingerprintKey, Server().sha256Base64);
        settings.SetString(platform::kSecretsSection, platform::kSshUserKey, Server().user);
        settings.SetString(platform::kSecretsSection, platform::kSshPasswordKey, Server().password);
        // Without the trailing '/': the update must still put the file inside it.
        settings.SetString(platform::kSecretsSection, platform::kSshRemoteDirectoryKey, Server().Home().string());
        destination = Server().Home() / kApplicationName;
        // Removing a copy left by an earlier test keeps the content check from passing on stale
        // data.
        fs::remove(destination);

        sim::UnitSpec unitSpec;
        unitSpec.preset = "moved";  // fits into one LAN answer
        unitSpec.product = kProduct;
        unitSpec.firmware = kFirmware;
        unitSpec.restartDelayMs = 1000;
        unitSpec.link = sim::Link::Lan;
        unitSpec.mac = {0x00, 0x50, 0xC2, 0x10, 0x20, 0x31};
        unit = std::make_shared<sim::Unit>(unitSpec);
        sim::UdpServerOptions options;
        options.firstAddress = 0x7F000001u;  // where the test's sshd listens
        // An assertion failure here ends SetUp, and gtest then does not run the test body.
        ASSERT_TRUE(Plug(false, unit, lanUnit, options));
    }
    void TearDown() override {
        // dir is still empty when the test was skipped before setting it, so nothing is removed
        // then.
        LanServer().Stop();
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Composes a TCF whose device type, version and application name match the unit, writes it,
    // and runs the Ethernet flash update. chooseFile ignores its prompt and returns that file;
    // sshPort sends the copy to the test's sshd.
    bool Update() {
        TcfContents contents;
        contents.deviceType = kProduct;
        contents.version = kFirmware;
        contents.applicationName = kApplicationName;
        const std::string application = Application();
        contents.application.assign(application.begin(), application.end());
        const fs::path path = dir / "update.tcf";
        const std::vector<uint8_t> bytes = ComposeTcf(contents);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        FlashUpdateRequest request;
        request.selection = FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnit = lanUnit;
        request.chooseFile = [path](const std::string&) { return path.string(); };
        request.sshPort = Server().port;
        return RunFlashUpdate(device, request);
    }

    // The text of each message shown to the operator, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.Messages()) texts.push_back(m.text);
        return texts;
    }

    fs::path dir;
    fs::path destination;
    std::shared_ptr<sim::Unit> unit;
    DeviceInfo lanUnit;

    // settings is declared before scopedSettings, so it exists for as long as the scoped object
    // refers to it.
    platform::MemorySettings settings;
    platform::ScopedSettings scopedSettings{settings};
    Device device;
};

TEST_F(SingleBoardUpdate, CopiesTheApplicationBySshAndRebootsTheUnit) {
    // On failure the shown messages are printed to explain why.
    ASSERT_TRUE(Update()) << ::testing::PrintToString(Texts());
    // The copied file matches the application byte for byte. The unit is back in read-write state
    // after exactly one restart.
    EXPECT_EQ(ReadText(destination), Application());
    const sim::UnitState state = unit->State();
    EXPECT_TRUE(state.readWrite);
    EXPECT_EQ(state.restarts, 1u);
    // Firmware 0x0311, boot-ROM word 0x8C4E.
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           kWarning, "Programming Flash-ROM was successful.\n\nFirmware Version: 3.17.8\n"}));
}

// A refused copy: the update says why, and the unit keeps running its old application.
struct RefusedCopy {
    const char* name;
    const char* key;         // the setting that is wrong
    std::string (*value)();  // its wrong value
    std::string (*log)();    // the copy log the operator is shown
    bool passwordOffered;    // whether sshd saw an authentication attempt
};

// gtest prints a parameter through a PrintTo it finds, so failures name the case instead of
// dumping its bytes.
void PrintTo(const RefusedCopy& c, std::ostream* out) { *out << c.name; }

class SingleBoardRefusal : public SingleBoardUpdate, public ::testing::WithParamInterface<RefusedCopy> {};

// value and log are functions because Server() holds data only after the suite's server has
// started. Captureless lambdas convert to the plain function pointers the struct holds.
const RefusedCopy kRefusedCopies[] = {
    {"UnknownHostKey", platform::kSshFingerprintKey,
     [] { return std::string("00112233445566778899AABBCCDDEEFF00112233"); },
     [] { return SingleBoardUpdate::Server().UnknownFingerprintLine(); }, false},
    {"WrongPassword", platform::kSshPasswordKey, [] { return std::string("not-the-password"); },
     [] { return std::string("Authentication by password failed.\n"); }, true},
};

TEST_P(SingleBoardRefusal, ReportsTheCopyLogAndLeavesTheUnitRunning) {
    // Overrides exactly one secret with a wrong value before the update.
    settings.SetString(platform::kSecretsSection, GetParam().key, GetParam().value());
    // The sshd log length before the attempt, so only this attempt's lines are inspected.
    const size_t logBefore = Server().Log().size();
    EXPECT_FALSE(Update());
    // The operator sees the warning, then the refusal with the copy log appended.
    EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, "Can't copy new firmware:\n\n" + GetParam().log()}));
    EXPECT_FALSE(fs::exists(destination));
    // The unit keeps its read-write state and is never restarted.
    EXPECT_TRUE(unit->State().readWrite);
    EXPECT_EQ(unit->State().restarts, 0u);
    // Give sshd a moment to log the closed connection.
    ::usleep(200'000);
    const std::string sshdLog = Server().Log().substr(logBefore);
    // sshd logs "password for" only when a password attempt reached it. The unknown host key must
    // stop the client before that.
    EXPECT_EQ(sshdLog.find("password for") != std::string::npos, GetParam().passwordOffered) << sshdLog;
}

INSTANTIATE_TEST_SUITE_P(Settings, SingleBoardRefusal, ::testing::ValuesIn(kRefusedCopies),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zbrv
