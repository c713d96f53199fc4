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

TEST(ZbrvFlash, UpdatesALanUnitAndReportsTheNewVersion) {
    const fs::path dir = fs::temp_directory_path() / ("zbrv-flash-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    sim::UnitSpec unitSpec;
    unitSpec.link = sim::Link::Lan;
    unitSpec.preset = "moved";
    unitSpec.product = 64;
    unitSpec.firmware = 0x0311;
    unitSpec.bootApplicationStart = 0x10000;
    unitSpec.restartDelayMs = 200;
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x03, 0x01};
    auto unit = std::make_shared<sim::Unit>(unitSpec);
    sim::UdpUnitServer server;
    server.AddUnit(unit);
    sim::UdpServerOptions options;
    options.port = 0;
    ASSERT_TRUE(server.Start(options)) << server.Error();

    TcfContents contents;
    contents.deviceType = 64;
    contents.version = 0x0C05;
    contents.appStart = 0x10010;
    contents.flash1.resize(1000);
    for (size_t i = 0; i < contents.flash1.size(); ++i) contents.flash1[i] = static_cast<uint8_t>(i * 7 + 3);
    const fs::path file = dir / "update.tcf";
    const std::vector<uint8_t> bytes = ComposeTcf(contents);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const auto refused =
        test::RunZbrv({"--settings", (dir / "s.ini").string(), "flash", "udp:" + server.HostText(0), file.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(unit->State().restarts, 0u) << "nothing may happen before the warning is accepted";

    const auto result = test::RunZbrv(
        {"--settings", (dir / "s.ini").string(), "flash", "udp:" + server.HostText(0), file.string(), "--yes"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Programming Flash-ROM was successful."), std::string::npos) << result.out;
    EXPECT_EQ(unit->ReadFlash(0x10010, contents.flash1.size()), contents.flash1);
    EXPECT_EQ(unit->State().firmwareVersion, 0x0C05);
    server.Stop();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zbrv
