// zbrv-config: the desktop configurator. Without arguments it opens the main sheet (with
// a configuration file, that file offline); the batch commands ("/compile" ...) run without a window; "--demo" and
// "--screenshots DIR" run against simulated units; "--help" and "--version" print and end.
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo.h"
#include "app/main_sheet.h"
#include "app/picture_run.h"
#include "app/qt_ui_hooks.h"
#include "firmware/tcf_builder.h"
#include "platform/frame_trace.h"
#include "platform/qt/qt_secret_store.h"
#include "platform/qt/qt_settings.h"
#include "platform/settings.h"
#include "platform/ui_hooks.h"

namespace {

std::atomic<bool> g_stopRequested{false};
extern "C" void OnStopSignal(int) { g_stopRequested = true; }

// Ctrl+C or a terminate request ends the event loop, so that the sheet stops its threads
// and the demo removes its settings folder on the way out.
void QuitOnStopSignals(QApplication& app) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [] {
        if (g_stopRequested) QApplication::quit();
    });
    poll->start(200);
}

// A display that can show message boxes: an X11 or Wayland session with a real platform.
bool HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int RunBatch(int argc, char** argv, const std::vector<std::string>& args) {
    if (!HasDisplay()) return zbrv::RunCompileCommand(args);  // messages on standard error
    QApplication app(argc, argv);
    zbrv::app::QtUiHooks ui;
    zbrv::platform::ScopedUi scoped(ui);
    return zbrv::RunCompileCommand(args);
}

int RunSheet(const std::string& file = {}) {
    zbrv::app::QtUiHooks ui;
    zbrv::platform::ScopedUi scoped(ui);
    zbrv::app::CMainSheet sheet;
    ui.SetOwner(&sheet);
    sheet.show();
    sheet.StartWhenPainted(file);
    const int status = QApplication::exec();
    zbrv::platform::StopFileTrace();  // the trace's last frames reach its file
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const zbrv::app::StartCommand command = zbrv::app::ParseCommandLine(args);
    if (command.mode == zbrv::app::StartMode::Batch) return RunBatch(argc, argv, args);
    if (command.mode == zbrv::app::StartMode::Help) {
        std::fputs(zbrv::app::UsageText().c_str(), stdout);
        return 0;
    }
    if (command.mode == zbrv::app::StartMode::Version) {
        std::printf("%s\n", zbrv::app::VersionLine().c_str());
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(zbrv::platform::kOrganisation);
    QApplication::setApplicationName(zbrv::platform::kApplication);
    QuitOnStopSignals(app);
    if (command.mode == zbrv::app::StartMode::Screenshots)
        return zbrv::app::RunScreenshots(command.folder, command.units);
    if (command.mode == zbrv::app::StartMode::Demo) {
        zbrv::app::DemoEnvironment demo;
        std::string error;
        if (!demo.Start(error)) {
            std::fprintf(stderr, "zbrv-config: the demo could not start: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "zbrv-config: demo settings in %s\n", demo.SettingsPath().c_str());
        return RunSheet();
    }
    zbrv::platform::QtSettings settings;
    zbrv::platform::ScopedSettings scopedSettings(settings);
    zbrv::platform::QtSecretStore keychain(zbrv::platform::kApplication);
    zbrv::platform::ScopedSecretStore scopedKeychain(keychain);
    return RunSheet(command.file);
}
