// zbrv apply --check of 100 simulated LAN units (8 at a time, the default) against the same
// command for one unit: every unit is read and compared with a state of a few fields, of
// which some differ. Prints both medians and, as the last line, the ratio 100 units / 1 unit
// (goal: at most 3).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fleet_run.h"
#include "round_trip.h"

namespace {

using namespace zbrv;

constexpr const char* kState = R"(units:
  - match: {product: 64}
    set:
      m_System.timeSource: "Ethernet: NTP"
      m_System.name: Studio
      m_Display.disp[0].f1.b:digits: 5
      m_Display.disp[0].f1.b:color: Green
)";

double CheckSeconds(const bench::FleetServer& fleet, const std::string& state, const std::string& settings) {
    std::vector<std::string> args{"--settings", settings, "apply", state, "--check"};
    for (const std::string& word : fleet.HostArguments()) args.push_back(word);
    const double seconds = bench::TimeZbrv(args);
    if (seconds < 0) std::fprintf(stderr, "zbrv apply --check failed for %zu units\n", fleet.Count());
    return seconds;
}

// Whether one run reports every unit as one that would change (the time is not taken).
bool ReportsEveryUnit(const bench::FleetServer& fleet, const std::string& state, const std::string& settings) {
    std::string command =
        std::string(ZBRV_BINARY_DIR) + "/src/cli/zbrv --settings " + settings + " apply " + state + " --check";
    for (const std::string& word : fleet.HostArguments()) command += " " + word;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    const bool ended = ::pclose(out) == 0;
    const std::string summary =
        std::to_string(fleet.Count()) + " units: 0 ok, " + std::to_string(fleet.Count()) + " would change, 0 failed";
    if (ended && text.find(summary) != std::string::npos) return true;
    std::fprintf(stderr, "zbrv apply --check did not report every unit:\n%s", text.c_str());
    return false;
}

constexpr int kRuns = 21;

}  // namespace

int main() {
    const std::string scratch = bench::ScratchDirectory("bench-fleet-apply");
    const std::string state = scratch + "/state.yaml";
    std::ofstream(state) << kState;
    bench::FleetServer one(1);
    bench::FleetServer hundred(100);
    if (!one.Ok() || !hundred.Ok()) {
        std::fprintf(stderr, "Can't serve the simulated units.\n");
        return 1;
    }
    if (!ReportsEveryUnit(one, state, scratch + "/s.ini") || !ReportsEveryUnit(hundred, state, scratch + "/s.ini"))
        return 1;
    // The two take turns, so that a busy moment of the machine falls on both alike.
    std::vector<double> singles, manys;
    for (int run = 0; run < kRuns; ++run) {
        singles.push_back(CheckSeconds(one, state, scratch + "/s.ini"));
        manys.push_back(CheckSeconds(hundred, state, scratch + "/s.ini"));
        if (singles.back() < 0 || manys.back() < 0) return 1;
    }
    const double single = bench::Median(singles);
    const double many = bench::Median(manys);
    std::filesystem::remove_all(scratch);
    std::printf("zbrv apply --check of 1 unit:    %.3f s (median of %d)\n", single, kRuns);
    std::printf("zbrv apply --check of 100 units: %.3f s (median of %d)\n", many, kRuns);
    bench::PrintRatio(many / single);
    return 0;
}
