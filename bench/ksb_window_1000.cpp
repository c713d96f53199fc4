// The KSB window with 1,000 LAN units listed: Identify and Assign Group on all of them,
// three rounds of each, timed, with the longest time the window's event loop went without
// turning (a 5 ms timer that notes the largest gap between its ticks) while each ran.
// Every unit is checked at the simulator. The units are listed hosts on 127.0.0.x, so
// nothing is broadcast (the window's own scan finds broadcasting barred and keeps the
// listed units). Runs on the offscreen platform; prints, as its last line, the longest
// stall over a goal of 50 ms.
#include <time.h>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ksb_setup_dialog.h"
#include "discovery/device_scanner.h"
#include "discovery/unit_list_refresh.h"
#include "pages/dialog_runner.h"
#include "platform/settings.h"
#include "platform/udp_socket.h"
#include "platform/ui_hooks.h"
#include "round_trip.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace {

using namespace zbrv;
using Clock = std::chrono::steady_clock;

constexpr int kUnits = 1000;
constexpr double kGoalMs = 50;
constexpr int kRounds = 3;
// Round r assigns group kFirstGroup + r.
constexpr int kFirstGroup = 8;

// What "Pick Group" is answered with.
int pickedGroup = 0;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

sim::UnitSpec UnitSpecAt(int i) {
    sim::UnitSpec unitSpec;
    unitSpec.label = "unit " + std::to_string(i);
    unitSpec.mac = {
        0x02, 0x5A, 0x42, static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    unitSpec.mode = 2;
    unitSpec.info = {{"MODE", "B"}, {"GROUP", std::to_string(i % 60 + 1)}, {"SYSNAME", "Display " + std::to_string(i)}};
    return unitSpec;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The largest gap between two turns of the event loop since the last Reset, and the
// processor time the window's thread spent in it: on a busy machine a gap may be mostly
// time the thread waited for a processor.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Note(); });
        timer_.start();
    }
    void Reset() {
        last_ = Clock::now();
        lastCpuMs_ = ThreadCpuMs();
        longestMs_ = 0;
        longestCpuMs_ = 0;
    }
    // Counts the gap still open as well.
    double LongestMs() {
        Note();
        return longestMs_;
    }
    double LongestCpuMs() const { return longestCpuMs_; }

private:
    void Note() {
        const Clock::time_point now = Clock::now();
        const double cpuMs = ThreadCpuMs();
        const double gapMs = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gapMs > longestMs_) {
            longestMs_ = gapMs;
            longestCpuMs_ = cpuMs - lastCpuMs_;
        }
        last_ = now;
        lastCpuMs_ = cpuMs;
    }

    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    double lastCpuMs_ = ThreadCpuMs();
    double longestMs_ = 0;
    double longestCpuMs_ = 0;
};

// Turns the event loop until `done`, or until `timeoutMs` have passed.
bool TurnUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

struct Outcome {
    double totalMs = -1;
    double longestStallMs = -1;
    double stallCpuMs = -1;  // the window's thread at work in the longest stall
};

// Runs `operation` on every row from within the event loop, until it and what follows it
// (the new scan and table after Assign Group) are done.
Outcome Measure(app::CKsbSystemDialog& window, StallMeter& meter, UnitOperation operation, int group = 0) {
    pickedGroup = group;
    window.Table()->selectAll();
    QCoreApplication::processEvents();
    int tableFills = 0;
    const QMetaObject::Connection counting =
        QObject::connect(window.Table()->model(), &QAbstractItemModel::modelReset, [&tableFills] { ++tableFills; });
    Outcome outcome;
    Clock::time_point start;
    bool started = false;
    meter.Reset();
    QTimer::singleShot(0, &window, [&] {
        start = Clock::now();
        started = true;
        window.Run(operation);
    });
    const bool refills = operation == UnitOperation::AssignGroup;
    const bool ended = TurnUntil(
        [&] { return started && !window.OperationRunning() && !window.ScanRunning() && (!refills || tableFills > 0); },
        120000);
    if (ended) {
        outcome.totalMs = MsSince(start);
        outcome.longestStallMs = meter.LongestMs();
        outcome.stallCpuMs = meter.LongestCpuMs();
    }
    QObject::disconnect(counting);
    return outcome;
}

void PrintOutcome(const std::string& name, const Outcome& outcome, int reached) {
    std::printf(
        "%s, %d units: %.0f ms in all, longest event-loop stall %.1f ms (%.1f ms of it the window's thread "
        "at work), %d of %d units took the command\n",
        name.c_str(), kUnits, outcome.totalMs, outcome.longestStallMs, outcome.stallCpuMs, reached, kUnits);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::SetBroadcastAllowed(false);

    sim::UdpUnitServer server;
    std::vector<std::shared_ptr<sim::Unit>> units;
    for (int i = 0; i < kUnits; ++i) {
        units.push_back(std::make_shared<sim::Unit>(UnitSpecAt(i)));
        server.AddUnit(units.back());
    }
    sim::UdpServerOptions options;
    options.port = 0;
    if (!server.Start(options)) {
        std::fprintf(stderr, "Can't start the simulated units: %s\n", server.Error().c_str());
        return 1;
    }

    // The units as the Connection page lists them: listed hosts that answered.
    platform::MemorySettings settings;
    platform::ScopedSettings useSettings(settings);
    std::string hosts;
    for (size_t i = 0; i < server.UnitCount(); ++i) hosts += (hosts.empty() ? "" : ";") + server.HostText(i);
    settings.SetInt(kManualHostsSection, "ScanUsb", 0);
    settings.SetInt(kManualHostsSection, "DoBroadcast", 0);
    settings.SetInt(kManualHostsSection, "UseList", 1);
    settings.SetString(kManualHostsSection, "Hosts0", hosts);
    DeviceScanner listing;
    UnitListRefresh refresh(listing);
    refresh.RunAndWait();
    const std::vector<DeviceInfo> listed = listing.CopyUnits();
    if (listed.size() != static_cast<size_t>(kUnits)) {
        std::fprintf(stderr, "Only %zu of %d units answered their listed host.\n", listed.size(), kUnits);
        return 1;
    }

    QApplication application(argc, argv);
    platform::ScriptedUiHooks ui;
    ui.SetDefaultAnswer(platform::MessageResult::Ok);
    platform::ScopedUi useUi(ui);
    ScopedDialogRunner runner([](QDialog& dialog) {
        auto* pick = qobject_cast<app::CPickGroupDialog*>(&dialog);
        if (!pick) return static_cast<int>(QDialog::Rejected);
        pick->GroupEdit()->setText(QString::number(pickedGroup));
        return static_cast<int>(QDialog::Accepted);
    });

    app::CKsbSystemDialog window;
    window.SetSeeds(listed);
    window.show();
    StallMeter meter;
    const Clock::time_point fillStart = Clock::now();
    window.Refresh();
    if (!TurnUntil([&] { return !window.ScanRunning() && window.Table()->topLevelItemCount() == kUnits; }, 60000)) {
        std::fprintf(stderr, "The KSB window listed %d of %d units.\n", window.Table()->topLevelItemCount(), kUnits);
        return 1;
    }
    std::printf("KSB window filled with %d units in %.0f ms\n", kUnits, MsSince(fillStart));

    // Several rounds, the median of each operation's longest stall counting: other work on
    // the machine may hold the window's thread up in any one of them.
    ui.Clear();
    bool failed = false;
    std::vector<double> identifyStalls;
    std::vector<double> assignStalls;
    const auto count = [&units](auto took) {
        return static_cast<int>(std::count_if(units.begin(), units.end(), took));
    };
    for (int round = 1; round <= kRounds; ++round) {
        const Outcome identify = Measure(window, meter, UnitOperation::IdentStart);
        const int identifying = count([](const auto& unit) { return unit->State().identifying; });
        PrintOutcome("Identify, round " + std::to_string(round), identify, identifying);
        // Off again, so that the next round's check means something.
        Measure(window, meter, UnitOperation::IdentStop);
        const int stillOn = count([](const auto& unit) { return unit->State().identifying; });

        const int group = kFirstGroup + round;
        const Outcome assign = Measure(window, meter, UnitOperation::AssignGroup, group);
        // A group goes out without an answer: give the units a moment to take what is on its way.
        const auto grouped = [&] {
            return count([group](const auto& unit) { return unit->State().group == std::to_string(group); });
        };
        TurnUntil([&] { return grouped() == kUnits; }, 2000);
        PrintOutcome("Assign Group, round " + std::to_string(round), assign, grouped());

        failed = failed || identify.totalMs < 0 || assign.totalMs < 0 || identifying != kUnits || stillOn != 0 ||
                 grouped() != kUnits;
        identifyStalls.push_back(identify.longestStallMs);
        assignStalls.push_back(assign.longestStallMs);
    }
    for (const platform::ScriptedUiHooks::Shown& shown : ui.Messages())
        if (shown.icon == platform::MessageIcon::Warning || shown.icon == platform::MessageIcon::Error) {
            std::fprintf(stderr, "The window said: %s\n", shown.text.c_str());
            failed = true;
        }
    const double identifyMedian = bench::Median(identifyStalls);
    const double assignMedian = bench::Median(assignStalls);
    std::printf("Identify: longest stall %.1f ms (median of %d rounds), worst %.1f ms\n", identifyMedian, kRounds,
                *std::max_element(identifyStalls.begin(), identifyStalls.end()));
    std::printf("Assign Group: longest stall %.1f ms (median of %d rounds), worst %.1f ms\n", assignMedian, kRounds,
                *std::max_element(assignStalls.begin(), assignStalls.end()));
    const double longest = std::max(identifyMedian, assignMedian);
    std::printf("longest stall %.1f ms against a goal of %.0f ms\n", longest, kGoalMs);
    bench::PrintRatio(longest / kGoalMs);
    return failed ? 1 : 0;
}
