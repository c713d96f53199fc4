// The KSB window with 1,000 LAN units listed: Identify and Assign Group on all of them,
// timed, with the longest time the window's event loop went without turning (a 5 ms timer
// that notes the largest gap between its ticks) while each ran. Every unit is checked at
// the simulator. The units are listed hosts on 127.0.0.x, so nothing is broadcast (the
// window's own scan finds broadcasting barred and keeps the listed units). Runs on the
// offscreen platform; prints, as its last line, the longest stall over a goal of 50 ms.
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
constexpr int kNewGroup = 9;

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

// The largest gap between two turns of the event loop since the last Reset.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
        timer_.start();
    }
    void Reset() {
        last_ = Clock::now();
        longestMs_ = 0;
    }
    // Counts the gap still open as well.
    double LongestMs() const { return std::max(longestMs_, MsSince(last_)); }

private:
    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    double longestMs_ = 0;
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
};

// Runs `operation` on every row from within the event loop, until it and what follows it
// (the new scan and table after Assign Group) are done.
Outcome Measure(app::CKsbSystemDialog& window, StallMeter& meter, UnitOperation operation) {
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
    }
    QObject::disconnect(counting);
    return outcome;
}

void PrintOutcome(const char* name, const Outcome& outcome, int reached) {
    std::printf("%s, %d units: %.0f ms in all, longest event-loop stall %.1f ms, %d of %d units took the command\n",
                name, kUnits, outcome.totalMs, outcome.longestStallMs, reached, kUnits);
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
        pick->GroupEdit()->setText(QString::number(kNewGroup));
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

    ui.Clear();
    const Outcome identify = Measure(window, meter, UnitOperation::IdentStart);
    const int identifying = static_cast<int>(
        std::count_if(units.begin(), units.end(), [](const auto& unit) { return unit->State().identifying; }));
    PrintOutcome("Identify", identify, identifying);

    const Outcome assign = Measure(window, meter, UnitOperation::AssignGroup);
    const int grouped = static_cast<int>(std::count_if(
        units.begin(), units.end(), [](const auto& unit) { return unit->State().group == std::to_string(kNewGroup); }));
    PrintOutcome("Assign Group", assign, grouped);

    bool failed = identify.totalMs < 0 || assign.totalMs < 0 || identifying != kUnits || grouped != kUnits;
    for (const platform::ScriptedUiHooks::Shown& shown : ui.Messages())
        if (shown.icon == platform::MessageIcon::Warning || shown.icon == platform::MessageIcon::Error) {
            std::fprintf(stderr, "The window said: %s\n", shown.text.c_str());
            failed = true;
        }
    const double longest = std::max(identify.longestStallMs, assign.longestStallMs);
    std::printf("longest stall %.1f ms against a goal of %.0f ms\n", longest, kGoalMs);
    bench::PrintRatio(longest / kGoalMs);
    return failed ? 1 : 0;
}
