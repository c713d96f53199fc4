// The HEX loader against objcopy (-I ihex -O binary) on the same 256 KiB image. The
// objcopy time includes starting the process, which is what a build script pays too.
// The last line is "ratio: X.XX", the objcopy time over the loader's (real time each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "firmware/hex_loader.h"

namespace {

namespace fs = std::filesystem;

// Holds 256 KiB of random bytes turned into Intel HEX by objcopy at address 0x100000, with the HEX
// text kept in memory. Seed 1 gives the same image in every run, and a failing objcopy aborts the
// program.
struct Fixture {
    fs::path dir;
    fs::path hex;
    std::string text;

    Fixture() {
        dir = fs::temp_directory_path() / ("zbrv_bench_hex_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path bin = dir / "image.bin";
        hex = dir / "image.hex";
        std::mt19937 random(1);
        std::string data(256 * 1024, '\0');
        // Each call of the generator yields 32 bits; the cast keeps only the low byte.
        for (char& c : data) c = static_cast<char>(random());
        std::ofstream(bin, std::ios::binary) << data;
        const std::string command =
            "objcopy -I binary -O ihex --change-addresses 0x100000 " + bin.string() + " " + hex.string();
        if (std::system(command.c_str()) != 0) std::abort();
        std::ifstream in(hex, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Fixture() { fs::remove_all(dir); }
};

// A function-local static, so the fixture is built once, on first use, for both benchmarks, and
// its directory is removed at program exit.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_HexLoader(benchmark::State& state) {
    const std::string& text = Shared().text;
    for (auto _ : state) {
        // The base 0x100000 matches the --change-addresses used to make the file. Parsing works on
        // the in-memory text, so no file reading is timed.
        auto image = zbrv::HexImage::Create(0x100000);
        std::string error;
        if (!zbrv::LoadHexText(text, "image.hex", *image, {}, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image->highest);
    }
    // Both benchmarks count the HEX text size as bytes processed, so their throughputs compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HexLoader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Objcopy(benchmark::State& state) {
    const Fixture& f = Shared();
    const std::string command = "objcopy -I ihex -O binary " + f.hex.string() + " " + (f.dir / "out.bin").string();
    for (auto _ : state) {
        // Each iteration pays for a shell, objcopy's start, reading the HEX file and writing
        // out.bin.
        if (std::system(command.c_str()) != 0) state.SkipWithError("objcopy failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Objcopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each benchmark's real time per iteration.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    // Keeps the real time per iteration of plain iteration runs, keyed by function name. Aggregate
    // rows are skipped, and with repetitions the last run wins.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // operator[] yields 0 for a benchmark that did not run, and the check below turns that into
    // exit code 1.
    const double ours = reporter.seconds["BM_HexLoader"];
    const double objcopy = reporter.seconds["BM_Objcopy"];
    if (ours <= 0 || objcopy <= 0) return 1;
    // Above 1 means the loader is faster: objcopy at 4 ms and the loader at 1 ms print "ratio:
    // 4.00".
    std::printf("ratio: %.2f\n", objcopy / ours);
    return 0;
}
