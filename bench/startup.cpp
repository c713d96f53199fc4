// Start of the desktop program to its first painted main window, against the same for a
// minimal Qt window, both on the offscreen platform. Each is a fresh process (this program
// run again with "--child sheet" or "--child minimal") timed from its launch to the line it
// writes once its window has painted. Nothing is scanned: the settings switch the refresh's
// broadcast and USB listing off, and broadcasting is barred. Prints, as its last line, the
// program's time over the minimal window's (medians of several starts). A window with one
// text label is timed too: the fonts it loads and its first glyphs are the floor of any
// window that shows text.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_sheet.h"
#include "app/qt_ui_hooks.h"
#include "discovery/unit_list_refresh.h"
#include "platform/settings.h"
#include "platform/udp_socket.h"
#include "round_trip.h"

extern char** environ;

namespace {

constexpr int kStarts = 7;

// Says "painted" and ends the process once the watched window has painted.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            // Once the paint in hand is done.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::puts("painted");
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool seen_ = false;
};

int RunChild(const std::string& which, int argc, char** argv) {
    zbrv::platform::SetBroadcastAllowed(false);
    QApplication app(argc, argv);
    FirstPaint paint;
    if (which == "minimal" || which == "label") {
        QWidget window;
        window.resize(400, 300);
        QLabel* label = which == "label" ? new QLabel("Connection", &window) : nullptr;
        (void)label;
        window.installEventFilter(&paint);
        window.show();
        return QApplication::exec();
    }
    zbrv::platform::MemorySettings settings;
    settings.SetInt(zbrv::kManualHostsSection, "ScanUsb", 0);
    settings.SetInt(zbrv::kManualHostsSection, "DoBroadcast", 0);
    zbrv::platform::ScopedSettings scopedSettings(settings);
    zbrv::app::QtUiHooks ui;
    zbrv::platform::ScopedUi scoped(ui);
    zbrv::app::CMainSheet sheet;
    ui.SetOwner(&sheet);
    sheet.show();
    sheet.StartWhenPainted();
    // Installed last, so it sees the first paint before the start that waits for it.
    sheet.installEventFilter(&paint);
    return QApplication::exec();
}

// Milliseconds from launching `self --child which` to its "painted" line; negative on failure.
double TimeStart(const char* self, const char* which) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(which), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    char buffer[64] = {};
    const ssize_t got = read(out[0], buffer, sizeof buffer - 1);
    const auto end = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0 || std::strncmp(buffer, "painted", 7) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    std::vector<double> minimal;
    std::vector<double> label;
    std::vector<double> program;
    for (int i = 0; i < kStarts; ++i) {
        const double a = TimeStart(self, "minimal");
        const double b = TimeStart(self, "sheet");
        const double c = TimeStart(self, "label");
        if (a < 0 || b < 0 || c < 0) {
            std::fprintf(stderr, "A start did not reach its first paint.\n");
            return 1;
        }
        minimal.push_back(a);
        program.push_back(b);
        label.push_back(c);
    }
    std::printf("minimal Qt window: %.1f ms to the first paint (median of %d)\n", zbrv::bench::Median(minimal),
                kStarts);
    std::printf("Qt window with one label: %.1f ms (%.2f of the minimal window's)\n", zbrv::bench::Median(label),
                zbrv::bench::Median(label) / zbrv::bench::Median(minimal));
    std::printf("zbrv-config main sheet: %.1f ms to the first paint (median of %d)\n", zbrv::bench::Median(program),
                kStarts);
    zbrv::bench::PrintRatio(zbrv::bench::Median(program) / zbrv::bench::Median(minimal));
    return 0;
}
