// Global options, subcommand dispatch and help of the zbrv command line.
#include "cli/cli_app.h"

#include <unistd.h>

#include <limits.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/command_line.h"
#include "cli/compile_only.h"
#include "cli/context.h"
#include "cli/terminal_ui.h"
#include "platform/frame_trace.h"
#include "platform/hid_backend.h"
#include "platform/qt/qt_secret_store.h"
#include "platform/qt/qt_settings.h"
#include "platform/settings.h"
#include "sim/hid_backend.h"
#include "sim/units_file.h"

namespace zbrv::cli {

namespace {

// What runs each command of the definition (command_line.cpp).
struct Runner {
    const char* name;
    int (*run)(const Args&);
};

const Runner kRunners[] = {
    {"scan", CmdScan},       {"info", CmdInfo},     {"get", CmdGet},     {"set", CmdSet},   {"dump", CmdDump},
    {"fields", CmdFields},   {"diff", CmdDiff},     {"save", CmdSave},   {"load", CmdLoad}, {"profile", CmdProfile},
    {"flash", CmdFlash},     {"backup", CmdBackup}, {"apply", CmdApply}, {"ksb", CmdKsb},   {"export", CmdExport},
    {"compile", CmdCompile}, {"sim", CmdSim},
};

// Emulated USB units for scripts and tests without hardware.
bool InstallSimulatedUsb(const std::string& source, std::unique_ptr<sim::SimHidBackend>& backend, std::string& error) {
    std::vector<sim::UnitSpec> units;
    if (source == "default")
        units = sim::DefaultUnits();
    else if (!sim::LoadUnitsFile(source, units, error))
        return false;
    backend = std::make_unique<sim::SimHidBackend>();
    backend->AddUsbUnits(units);
    platform::SetHidBackend(backend.get());
    return true;
}

// Set by Fail: the running command said why it failed.
bool failureReported = false;

}  // namespace

int Fail(const std::string& command, const std::string& text, int status) {
    failureReported = true;
    std::fprintf(stderr, "zbrv %s: %s\n", command.c_str(), InCommandLineWords(text).c_str());
    return status;
}

int CmdSim(const Args& args) {
    // The simulator is its own program beside this one.
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = "zbrv-unitsim";
    if (length > 0) {
        std::string dir(self, static_cast<size_t>(length));
        dir = dir.substr(0, dir.find_last_of('/'));
        for (const std::string& candidate : {dir + "/zbrv-unitsim", dir + "/../../sim/zbrv-unitsim"})
            if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
    }
    std::vector<char*> argv;
    argv.push_back(path.data());
    std::vector<std::string> copy = args.Positionals();
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    execvp(path.c_str(), argv.data());
    return Fail("sim", "cannot start " + path, kExitFailed);
}

bool CanRun(const std::string& command) {
    return std::any_of(std::begin(kRunners), std::end(kRunners),
                       [&](const Runner& runner) { return command == runner.name; });
}

int RunCli(const std::vector<std::string>& args) {
    CommandLine commandLine;
    if (auto status = commandLine.Parse(args)) return *status;
    const CommandDefinition& command = commandLine.Command();
    const std::string name = command.name;
    const Args words = commandLine.CommandArgs();
    const std::string& settingsFile = commandLine.Globals().settingsFile;
    const std::string& simUsb = commandLine.Globals().simUsb;
    const std::string& traceFile = commandLine.Globals().traceFile;
    const Runner* runner = nullptr;
    for (const Runner& r : kRunners)
        if (name == r.name) runner = &r;
    if (!runner) return Fail(name, "cannot run this command", kExitFailed);

    std::unique_ptr<platform::QtSettings> settings;
    if (command.usesSettings)
        settings = settingsFile.empty() ? std::make_unique<platform::QtSettings>()
                                        : std::make_unique<platform::QtSettings>(settingsFile);
    platform::MemorySettings unused;
    platform::ScopedSettings useSettings(settings ? static_cast<platform::Settings&>(*settings) : unused);
    // The user's store keeps the SSH password in the desktop's keychain; a settings file of
    // its own (--settings) leaves the keychain alone.
    platform::QtSecretStore keychain(platform::kApplication);
    std::optional<platform::ScopedSecretStore> useKeychain;
    if (settings && settingsFile.empty()) useKeychain.emplace(keychain);
    TerminalUi ui(words.Has("--yes"));
    ui.SetTextFilter(InCommandLineWords);
    platform::ScopedUi useUi(ui);
    std::unique_ptr<sim::SimHidBackend> simulated;
    if (!simUsb.empty()) {
        std::string error;
        if (!InstallSimulatedUsb(simUsb, simulated, error)) return Fail("sim-usb", error, kExitUsage);
    }
    if (!traceFile.empty()) {
        std::string error;
        if (!platform::StartFileTrace(traceFile, error)) return Fail("trace", error, kExitUsage);
    }
    failureReported = false;
    const int status = runner->run(words);
    platform::StopFileTrace();
    platform::SetHidBackend(nullptr);
    // Every failure says why on standard error. Some steps end quietly after a message of
    // their own that went to standard output (a failed connect is only information to the
    // desktop program): that text is repeated where failures go.
    // diff answers "they differ" with status 1, as diff(1) does; that is no failure.
    const bool statusIsAnAnswer = name == "diff";
    if (status == kExitFailed && !statusIsAnAnswer && !failureReported && !ui.ShowedMessageOnError())
        std::fprintf(stderr, "zbrv %s: %s\n", name.c_str(),
                     ui.LastMessage().empty() ? "failed" : ui.LastMessage().c_str());
    return status;
}

}  // namespace zbrv::cli
