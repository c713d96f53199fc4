// A whole flash update over the LAN against a simulated unit on loopback: boot loader
// start, page programming with verification, application start, version check. The
// unit's restart delays run on a fake clock, so the figure is the cost of the exchanges
// themselves (one datagram each way per command). Prints, as its last line, the host time
// per transaction of the largest update over a plain socket round trip to the same unit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
#include "round_trip.h"
#include "sim/udp_server.h"

namespace {

namespace fs = std::filesystem;

// Of the last update run: host time per transaction, and the plain round trip of a command
// frame to the same unit.
double g_transactionNs = 0;
double g_plainNs = 0;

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

    size_t transactions = 0;
    std::chrono::steady_clock::duration elapsed{};
    for (auto _ : state) {
        unit->ClearRequests();
        const auto start = std::chrono::steady_clock::now();
        zbrv::Device device;
        zbrv::FlashUpdateRequest request;
        request.selection = zbrv::FlashUpdateRequest::Selection::Ethernet;
        request.ethernetUnit = lanUnit;
        request.chooseFile = [&](const std::string&) { return file.string(); };
        if (!zbrv::RunFlashUpdate(device, request)) {
            state.SkipWithError("update failed");
            break;
        }
        elapsed += std::chrono::steady_clock::now() - start;
        transactions += unit->Requests().size();
    }
    if (transactions > 0) {
        g_transactionNs =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / transactions;
        state.counters["transactions"] = static_cast<double>(transactions) / static_cast<double>(state.iterations());
        state.counters["us_per_transaction"] = g_transactionNs / 1000;
    }
    // The firmware version query as a bare command frame.
    std::vector<uint8_t> command = zbrv::DatagramAddressedTo(lanUnit, zbrv::kPacketCommand);
    command.insert(command.end(), {0, 2, 'E', 10});
    g_plainNs = zbrv::bench::PlainRoundTripNs(server.AddressOf(0), server.Port(), command, 200);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * imageBytes));
    state.counters["pages"] = static_cast<double>((imageBytes + 255) / 256);
    server.Stop();
    fs::remove_all(dir);
}

BENCHMARK(EthernetUpdate)->Arg(16 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_transactionNs <= 0 || g_plainNs <= 0) {
        std::fprintf(stderr, "No figures: the update or the plain round trip failed.\n");
        return 1;
    }
    std::printf("per transaction: %.1f us; plain round trip: %.1f us\n", g_transactionNs / 1000, g_plainNs / 1000);
    zbrv::bench::PrintRatio(g_transactionNs / g_plainNs);
    return 0;
}
