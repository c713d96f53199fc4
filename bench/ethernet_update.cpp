// A whole flash update over the LAN against a simulated unit on loopback: boot loader
// start, page programming with verification, application start, version check. The
// unit's restart delays run on a fake clock, so the figure is the cost of the exchanges
// themselves (one datagram each way per command).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "firmware/flash_update.h"
#include "firmware/tcf_file.h"
#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "model/device.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"
#include "sim/udp_server.h"

namespace {

namespace fs = std::filesystem;

void EthernetUpdate(benchmark::State& state) {
    const size_t imageBytes = static_cast<size_t>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("zbrv_bench_update_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    zbrv::platform::FakeClock clock;
    zbrv::platform::ScopedClock useClock(clock);
    zbrv::platform::ScriptedUiHooks ui;  // answers the warning with Yes
    zbrv::platform::ScopedUi useUi(ui);
    zbrv::platform::MemorySettings settings;
    zbrv::platform::ScopedSettings useSettings(settings);

    zbrv::sim::UnitSpec unitSpec;
    unitSpec.link = zbrv::sim::Link::Lan;
    unitSpec.preset = "moved";
    unitSpec.product = 64;
    unitSpec.bootApplicationStart = 0x10000;
    unitSpec.restartDelayMs = 1000;
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x04, 0x01};
    auto unit = std::make_shared<zbrv::sim::Unit>(unitSpec);
    zbrv::sim::UdpUnitServer server;
    server.AddUnit(unit);
    zbrv::sim::UdpServerOptions options;
    options.port = 0;
    if (!server.Start(options)) {
        state.SkipWithError(server.Error().c_str());
        return;
    }

    zbrv::TcfContents contents;
    contents.deviceType = 64;
    contents.version = 0x0C05;
    contents.appStart = 0x10010;
    contents.flash1.resize(imageBytes);
    for (size_t i = 0; i < imageBytes; ++i) contents.flash1[i] = static_cast<uint8_t>(i * 13 + 5);
    const fs::path file = dir / "update.tcf";
    const std::vector<uint8_t> bytes = zbrv::ComposeTcf(contents);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    zbrv::DeviceInfo lanUnit;
    lanUnit.hostText = server.HostText(0);
    zbrv::UdpChannel channel;
    if (!zbrv::RefreshInfo(channel, lanUnit)) {
        state.SkipWithError(channel.Error().c_str());
        return;
    }

    for (auto _ : state) {
        zbrv::Device device;
        zbrv::FlashUpdateRequest request;
        request.selection = zbrv::FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnit = lanUnit;
        request.chooseFile = [&](const std::string&) { return file.string(); };
        if (!zbrv::RunFlashUpdate(device, request)) {
            state.SkipWithError("update failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * imageBytes));
    state.counters["pages"] = static_cast<double>((imageBytes + 255) / 256);
    server.Stop();
    fs::remove_all(dir);
}

BENCHMARK(EthernetUpdate)->Arg(16 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
