// zbrv backup of 100 simulated LAN units (8 at a time, the default) against the same
// command for one unit. Each run starts from an empty directory. Prints both medians and,
// as the last line, the ratio 100 units / 1 unit (goal: at most 3).
#include <cstdio>
#include <filesystem>

#include "fleet_run.h"
#include "round_trip.h"

namespace {

using namespace zbrv;

// One run from an empty directory; negative when zbrv failed or a unit's file is missing.
double BackupSeconds(const bench::FleetServer& fleet, const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::vector<std::string> args{"--settings", dir + ".ini", "backup", dir};
    for (const std::string& word : fleet.HostArguments()) args.push_back(word);
    const double seconds = bench::TimeZbrv(args);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.path().extension() == ".tci";
    if (seconds < 0 || files != fleet.Count()) {
        std::fprintf(stderr, "zbrv backup saved %zu files for %zu units\n", files, fleet.Count());
        return -1;
    }
    return seconds;
}

constexpr int kRuns = 21;

}  // namespace

int main() {
    const std::string scratch = bench::ScratchDirectory("bench-fleet-backup");
    bench::FleetServer one(1);
    bench::FleetServer hundred(100);
    if (!one.Ok() || !hundred.Ok()) {
        std::fprintf(stderr, "Can't serve the simulated units.\n");
        return 1;
    }
    // The two take turns, so that a busy moment of the machine falls on both alike.
    std::vector<double> singles, manys;
    for (int run = 0; run < kRuns; ++run) {
        singles.push_back(BackupSeconds(one, scratch + "/one"));
        manys.push_back(BackupSeconds(hundred, scratch + "/hundred"));
        if (singles.back() < 0 || manys.back() < 0) return 1;
    }
    const double single = bench::Median(singles);
    const double many = bench::Median(manys);
    std::filesystem::remove_all(scratch);
    std::printf("zbrv backup of 1 unit:    %.3f s (median of %d)\n", single, kRuns);
    std::printf("zbrv backup of 100 units: %.3f s (median of %d)\n", many, kRuns);
    bench::PrintRatio(many / single);
    return 0;
}
