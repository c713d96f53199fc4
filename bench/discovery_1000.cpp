// One broadcast pass over a LAN of 1,000 simulated units: every unit must be listed, the
// pass must end one silent interval after the last answer, and merging the answers must
// stay cheap. Runs only inside a private network namespace (it re-executes itself under
// `unshare -n` when it is not in one), because it broadcasts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "discovery/device_scanner.h"
#include "discovery/info_packet.h"
#include "platform/udp_socket.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace {

using namespace zbrv;

// The last two bytes are the high and low bytes of i, so every index below 65536 gets its own MAC.
// The byte before them only scatters the order: for i = 300 the last three bytes are 92 (11100 %
// 256), 1 and 44.
std::array<uint8_t, 6> UnitMac(int i) {
    // Scattered MACs, so that answers arrive in no particular order.
    return {
        0x00, 0x20, 0x4A, static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
}

// GROUP cycles from 1 to 60: unit 0 gets 1, unit 59 gets 60 and unit 60 gets 1 again. Label and
// SYSNAME carry the index itself.
sim::UnitSpec UnitSpecAt(int i) {
    sim::UnitSpec unitSpec;
    unitSpec.label = "unit " + std::to_string(i);
    unitSpec.mac = UnitMac(i);
    unitSpec.mode = 2;
    unitSpec.info = {{"MODE", "B"}, {"GROUP", std::to_string(i % 60 + 1)}, {"SYSNAME", "Display " + std::to_string(i)}};
    return unitSpec;
}

// The reported time is only the tail of the pass, from the last answer to its end, not the whole
// pass. With lastAnswerMs 1200 and endMs 1700, the iteration counts as 0.5 s.
void BroadcastPass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    sim::UdpUnitServer server;
    for (int i = 0; i < count; ++i) server.AddUnit(std::make_shared<sim::Unit>(UnitSpecAt(i)));
    sim::UdpServerOptions options;
    options.broadcast = true;
    if (!server.Start(options)) {
        state.SkipWithError(server.Error().c_str());
        return;
    }
    // These keep the figures of the last iteration for the counters after the loop; with
    // Iterations(1) there is exactly one.
    ScanPassStatistics last{};
    size_t listed = 0;
    for (auto _ : state) {
        // A new scanner for each iteration, so that units listed by an earlier pass cannot count
        // toward this one.
        DeviceScanner scanner;
        if (!scanner.StartScan()) {
            state.SkipWithError(scanner.LastError().c_str());
            return;
        }
        // The statistics and the unit list are read only after the pass has gone idle, because
        // endMs belongs to a finished pass.
        scanner.WaitIdle();
        last = scanner.LastPassStatistics();
        listed = scanner.CopyUnits().size();
        state.SetIterationTime(static_cast<double>(last.endMs - last.lastAnswerMs) / 1000.0);
    }
    state.counters["units_listed"] = static_cast<double>(listed);
    state.counters["answers"] = static_cast<double>(last.infoPackets);
    state.counters["merge_cpu_ms"] = static_cast<double>(last.mergeCpuNs) / 1e6;
    state.counters["after_last_answer_ms"] = static_cast<double>(last.endMs - last.lastAnswerMs);
    std::printf("broadcast pass, %d units: listed %zu, pass ended %llu ms after the last answer, merge CPU %.3f ms\n",
                count, listed, static_cast<unsigned long long>(last.endMs - last.lastAnswerMs),
                static_cast<double>(last.mergeCpuNs) / 1e6);
    // The check comes after the counters and the printed line, so a run that lost units still
    // shows how many it listed.
    if (listed != static_cast<size_t>(count)) state.SkipWithError("units were lost");
}
// One pass only, with UseManualTime so the library reports the time given to SetIterationTime
// rather than wall time.
BENCHMARK(BroadcastPass)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The merge alone: answers of `count` units in random order, each answered twice.
void MergeAnswers(benchmark::State& state) {
    // Builds 2 × count datagrams before the timed loop, so a count of 250 gives 500 answers. The
    // fixed seed 7 gives the same shuffled order in every run, and every unit is seen twice.
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<uint8_t>> answers;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < count; ++i) {
            const std::array<uint8_t, 6> mac = UnitMac(i);
            const DatagramHeader header = BuildHeader(kPacketInfo, mac, 0, UnitTarget({}), 2);
            std::vector<uint8_t> bytes(header.begin(), header.end());
            const std::string text = "PRODUCT:64;MODE:B;GROUP:" + std::to_string(i % 60 + 1) + ";SYSNAME:Display";
            bytes.insert(bytes.end(), text.begin(), text.end());
            answers.push_back(std::move(bytes));
        }
    std::shuffle(answers.begin(), answers.end(), std::mt19937(7));
    for (auto _ : state) {
        DeviceScanner scanner;
        for (const std::vector<uint8_t>& answer : answers)
            scanner.HandleDatagram(answer.data(), answer.size(), "10.0.0.1");
        // DoNotOptimize on the result keeps the merge work from being dropped.
        benchmark::DoNotOptimize(scanner.HasUnits());
    }
    // Together with Complexity() on the registration, this lets the library fit how the merge time
    // grows with count.
    state.SetComplexityN(count);
}
// Runs with 250 and 16000 units and the powers of 4 between them.
BENCHMARK(MergeAnswers)->RangeMultiplier(4)->Range(250, 16000)->Unit(benchmark::kMillisecond)->Complexity();

// Also true when no adapter is listed at all.
bool OnlyLoopback() {
    for (const platform::NetworkAdapter& adapter : platform::ListAdapters())
        if (!adapter.loopback) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the exact value "1" marks the re-executed run; an unset or different value starts the
    // re-execution.
    const char* inNamespace = std::getenv("ZBRV_IN_NETNS");
    if (!inNamespace || std::strcmp(inNamespace, "1") != 0) {
        // Into a private network namespace with only loopback up, then run again.
        std::vector<char*> args{const_cast<char*>("unshare"),
                                const_cast<char*>("-n"),
                                const_cast<char*>("sh"),
                                const_cast<char*>("-c"),
                                const_cast<char*>("ip link set lo up || exit 77; ZBRV_IN_NETNS=1 exec \"$@\""),
                                const_cast<char*>("bench")};
        // The program's own path, read before /proc/self/exe starts naming the shell.
        static char self[4096];
        // readlink does not add a terminator, so one byte is kept free for the '\0' set below.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            std::fprintf(stderr, "Can't find this program's path: %s\n", std::strerror(errno));
            return 1;
        }
        self[length] = '\0';
        args.push_back(self);
        // The original arguments are passed on, so benchmark flags reach the re-executed run.
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        // execvp returns only on failure, so the lines after it run only when unshare could not be
        // started.
        execvp("unshare", args.data());
        std::fprintf(stderr,
                     "This benchmark broadcasts and runs only inside a private network namespace; "
                     "`unshare -n` is not available here (%s).\n",
                     std::strerror(errno));
        return 77;
    }
    // Checked again inside the namespace, because the environment variable alone does not prove
    // that the run is isolated.
    if (!OnlyLoopback()) {
        std::fprintf(stderr, "This benchmark broadcasts: run it in a network namespace with nothing but loopback.\n");
        return 77;
    }
    // Broadcasting is switched on only after both checks have passed.
    platform::SetBroadcastAllowed(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
