// zbrv flash end to end: the built program updates a simulated LAN unit from a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/zbrv_runner.h"
#include "firmware/tcf_file.h"
#include "sim/udp_server.h"

namespace zbrv {
namespace {

namespace fs = std::filesystem;

// One simulated LAN unit on loopback and a flash update file for it.
class ZbrvFlash : public ::testing::Test {
protected:
    // The directory name carries the process id and the test's name, so concurrent runs and the
    // two tests never share scratch files; TearDown removes it.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zbrv-flash-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);

        sim::UnitSpec unitSpec;
        unitSpec.link = sim::Link::Lan;
        unitSpec.preset = "moved";
        unitSpec.product = 64;
        unitSpec.firmware = 0x0311;
        unitSpec.bootApplicationStart = 0x10000;
        unitSpec.restartDelayMs = 200;
        unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x03, 0x01};
        unit_ = std::make_shared<sim::Unit>(unitSpec);
        server_.AddUnit(unit_);
        sim::UdpServerOptions options;
        // Port 0 leaves the choice of port to the server, so FlashArgs takes the unit's address
        // from HostText rather than from a fixed number.
        options.port = 0;
        ASSERT_TRUE(server_.Start(options)) << server_.Error();

        contents_.deviceType = 64;
        contents_.version = 0x0C05;
        contents_.appStart = 0x10010;
        contents_.flash1.resize(1000);
        // The pattern i * 7 + 3 wraps modulo 256 (i = 40 gives 283, stored as 27), so a shifted or
        // shortened write cannot match by accident.
        for (size_t i = 0; i < contents_.flash1.size(); ++i) contents_.flash1[i] = static_cast<uint8_t>(i * 7 + 3);
        file_ = (dir_ / "update.tcf").string();
        const std::vector<uint8_t> bytes = ComposeTcf(contents_);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any test runs zbrv.
        std::ofstream(file_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override {
        server_.Stop();
        fs::remove_all(dir_);
    }

    std::vector<std::string> FlashArgs() const {
        // --yes is left out here, so each test decides whether the flash warning is accepted.
        return {"--settings", (dir_ / "s.ini").string(), "flash", "udp:" + server_.HostText(0), file_};
    }

    fs::path dir_;
    std::string file_;
    TcfContents contents_;
    std::shared_ptr<sim::Unit> unit_;
    sim::UdpUnitServer server_;
};

TEST_F(ZbrvFlash, UpdatesALanUnitAndReportsTheNewVersion) {
    // Without --yes and without a terminal nothing can accept the warning: zbrv must exit with 1
    // and the unit must not have restarted.
    const auto refused = test::RunZbrv(FlashArgs());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(unit_->State().restarts, 0u) << "nothing may happen before the warning is accepted";

    auto args = FlashArgs();
    args.push_back("--yes");
    const auto result = test::RunZbrv(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Programming Flash-ROM was successful."), std::string::npos) << result.out;
    EXPECT_EQ(unit_->ReadFlash(0x10010, contents_.flash1.size()), contents_.flash1);
    // 0x0C05 is the file's version; the unit reports it only after the new image is written and
    // the unit has restarted.
    EXPECT_EQ(unit_->State().firmwareVersion, 0x0C05);
}

// On a terminal the progress bar redraws one line; whatever follows it starts a line of
// its own.
TEST_F(ZbrvFlash, ResultOnATerminalStartsItsOwnLine) {
    auto args = FlashArgs();
    args.push_back("--yes");
    const auto result = test::RunZbrvOnTerminal(args);
    EXPECT_EQ(result.status, 0) << result.out;
    ASSERT_NE(result.out.find("100%"), std::string::npos) << result.out;
    const size_t message = result.out.find("Programming Flash-ROM was successful.");
    ASSERT_NE(message, std::string::npos) << result.out;
    // This is the last newline at or before the message. If the progress line were left unended,
    // text such as "100%" would lie between that newline and the message, and the substring below
    // would not be empty.
    const size_t lineStart = result.out.find_last_of('\n', message);
    ASSERT_NE(lineStart, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(lineStart + 1, message - lineStart - 1), "") << result.out;
}

}  // namespace
}  // namespace zbrv
