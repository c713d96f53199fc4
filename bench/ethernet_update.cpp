// A whole flash update over the LAN against a simulated unit on loopback: boot loader
// start, page programming with verification, application start, version check. The
// unit's restart delays run on a fake clock, so the figure is the cost of the exchanges
// themselves (one datagram each way per command).
//
// The yardstick is the same transactions with nothing of the program in between: after
// each update, the datagrams it sent go out again, in order, on a plain socket to a second
// unit like the first, each waiting for its answer. Prints, as its last line, the host
// time per transaction of the largest update over that plain round trip (medians of the
// runs, which take turns so that both see the same load of the machine).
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
#include "sim/unit.h"

namespace {

namespace fs = std::filesystem;

// Of the last update size: host time per transaction, and the plain round trip of the same
// transactions.
double g_transactionNs = 0;
double g_plainNs = 0;

// Sends `requests` in order to `address`:`port`, each once, and waits for its answer.
// Returns the nanoseconds per answered round trip, negative when none was answered. The
// unit's fake clock is moved past a restart before each send, as the update's own waits
// moved it.
double ReplayNs(uint32_t address, uint16_t port, const std::vector<zbrv::sim::LoggedRequest>& requests,
                zbrv::platform::FakeClock& clock, uint32_t restartDelayMs, size_t& unanswered) {
    zbrv::platform::UdpSocket socket;
    if (!socket.Open()) return -1;
    uint8_t answer[zbrv::kDatagramBufferSize];
    double totalNs = 0;
    size_t answered = 0;
    unanswered = 0;
    for (const zbrv::sim::LoggedRequest& request : requests) {
        clock.Advance(restartDelayMs);
        const auto start = std::chrono::steady_clock::now();
        if (socket.SendTo(address, port, request.bytes.data(), request.bytes.size()) < 0) return -1;
        if (socket.Receive(answer, sizeof answer, 100) > static_cast<int>(zbrv::kDatagramHeaderSize)) {
            totalNs += zbrv::bench::NanosecondsSince(start);
            ++answered;
        } else {
            ++unanswered;
        }
    }
    return answered > 0 ? totalNs / static_cast<double>(answered) : -1;
}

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
    zbrv::sim::UdpUnitServer replayServer;
    replayServer.AddUnit(std::make_shared<zbrv::sim::Unit>(unitSpec));
    zbrv::sim::UdpServerOptions options;
    options.port = 0;
    if (!server.Start(options) || !replayServer.Start(options)) {
        state.SkipWithError((server.Error() + replayServer.Error()).c_str());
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
    size_t unanswered = 0;
    std::vector<double> updateNs;
    std::vector<double> replayNs;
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
        const double ns = zbrv::bench::NanosecondsSince(start);
        const std::vector<zbrv::sim::LoggedRequest> requests = unit->Requests();
        transactions = requests.size();
        updateNs.push_back(ns / static_cast<double>(transactions));
        state.PauseTiming();
        replayNs.push_back(ReplayNs(replayServer.AddressOf(0), replayServer.Port(), requests, clock,
                                    unitSpec.restartDelayMs, unanswered));
        state.ResumeTiming();
        if (replayNs.back() < 0) {
            state.SkipWithError("the plain round trips got no answer");
            break;
        }
    }
    if (!updateNs.empty()) {
        // The first run is the warm-up.
        if (updateNs.size() > 1) {
            updateNs.erase(updateNs.begin());
            replayNs.erase(replayNs.begin());
        }
        g_transactionNs = zbrv::bench::Median(updateNs);
        g_plainNs = zbrv::bench::Median(replayNs);
        state.counters["transactions"] = static_cast<double>(transactions);
        state.counters["unanswered"] = static_cast<double>(unanswered);
        state.counters["us_per_transaction"] = g_transactionNs / 1000;
        state.counters["us_plain"] = g_plainNs / 1000;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * imageBytes));
    state.counters["pages"] = static_cast<double>((imageBytes + 255) / 256);
    server.Stop();
    replayServer.Stop();
    fs::remove_all(dir);
}

BENCHMARK(EthernetUpdate)->Arg(16 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace

int main(int argc, char** argv) {
    if (!zbrv::bench::KeepToOneProcessor()) std::fprintf(stderr, "Threads not kept to one processor.\n");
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
