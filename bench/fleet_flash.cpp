// zbrv flash of one update file into 20 simulated LAN units with --jobs 20 against the same
// command for one unit. Every run updates every unit again (--force). Prints both medians
// and, as the last line, the ratio 20 units / 1 unit (goal: at most 1.5).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "firmware/tcf_file.h"
#include "fleet_run.h"
#include "round_trip.h"

namespace {

using namespace zbrv;

double FlashSeconds(const bench::FleetServer& fleet, const std::string& scratch, const std::string& file) {
    std::vector<std::string> args{"--settings", scratch + "/s.ini", "flash", file, "--all", "--jobs",
                                  "20",         "--force",          "--yes"};
    for (const std::string& word : fleet.HostArguments()) args.push_back(word);
    const double seconds = bench::TimeZbrv(args);
    if (seconds < 0) std::fprintf(stderr, "zbrv flash failed\n");
    return seconds;
}

constexpr int kRuns = 7;

}  // namespace

int main() {
    const std::string scratch = bench::ScratchDirectory("bench-fleet-flash");
    TcfContents contents;
    contents.deviceType = 64;
    contents.version = 0x0C05;
    contents.appStart = 0x10010;
    contents.flash1.resize(64 * 1024);
    for (size_t i = 0; i < contents.flash1.size(); ++i) contents.flash1[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string file = scratch + "/update.tcf";
    const std::vector<uint8_t> bytes = ComposeTcf(contents);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    bench::FleetServer one(1);
    bench::FleetServer twenty(20);
    if (!one.Ok() || !twenty.Ok()) {
        std::fprintf(stderr, "Can't serve the simulated units.\n");
        return 1;
    }
    // The two take turns, so that a busy moment of the machine falls on both alike.
    std::vector<double> singles, manys;
    for (int run = 0; run < kRuns; ++run) {
        singles.push_back(FlashSeconds(one, scratch, file));
        manys.push_back(FlashSeconds(twenty, scratch, file));
        if (singles.back() < 0 || manys.back() < 0) return 1;
    }
    const double single = bench::Median(singles);
    const double many = bench::Median(manys);
    std::filesystem::remove_all(scratch);
    std::printf("zbrv flash into 1 unit:                %.3f s (median of %d)\n", single, kRuns);
    std::printf("zbrv flash into 20 units with --jobs 20: %.3f s (median of %d)\n", many, kRuns);
    bench::PrintRatio(many / single);
    return 0;
}
