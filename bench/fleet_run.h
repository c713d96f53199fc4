// Runs of the built zbrv program against simulated LAN units served by this process on
// loopback addresses, each unit named as a listed host (nothing is broadcast).
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "round_trip.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace zbrv::bench {

// Units differ only in the last two MAC bytes: 0x10 + index / 256, then index % 256. Index 300
// gives 0x11 and 44.
inline sim::UnitSpec FleetUnit(unsigned index) {
    sim::UnitSpec unitSpec;
    unitSpec.link = sim::Link::Lan;
    unitSpec.preset = "moved";
    unitSpec.product = 64;
    unitSpec.firmware = 0x0311;
    unitSpec.bootApplicationStart = 0x10000;
    unitSpec.restartDelayMs = 200;
    unitSpec.mac = {
        0x02, 0x5A, 0x42, 0x00, static_cast<uint8_t>(0x10 + index / 256), static_cast<uint8_t>(index % 256)};
    return unitSpec;
}

// Units 127.0.0.2 and up on one ephemeral port.
class FleetServer {
public:
    // The port of 0 is passed to Start, and ok_ keeps Start's result; callers check Ok() before
    // using the fleet.
    explicit FleetServer(unsigned count) {
        for (unsigned i = 0; i < count; ++i) server_.AddUnit(std::make_shared<sim::Unit>(FleetUnit(i)));
        sim::UdpServerOptions options;
        options.port = 0;
        ok_ = server_.Start(options);
    }
    bool Ok() const { return ok_; }
    size_t Count() const { return server_.UnitCount(); }
    // Turns off USB and broadcast, then names each unit as a host. Two units give six words:
    // --no-usb, --no-broadcast, --host, h0, --host, h1.
    std::vector<std::string> HostArguments() const {
        std::vector<std::string> args{"--no-usb", "--no-broadcast"};
        for (size_t i = 0; i < server_.UnitCount(); ++i) args.insert(args.end(), {"--host", server_.HostText(i)});
        return args;
    }

private:
    sim::UdpUnitServer server_;
    bool ok_ = false;
};

// Wall seconds of one zbrv run (its output dropped); negative when it failed.
inline double TimeZbrv(const std::vector<std::string>& args) {
    const std::string program = std::string(ZBRV_BINARY_DIR) + "/src/cli/zbrv";
    std::vector<char*> argv;
    // execv wants non-const char*, so the words are copied. The copy and program must outlive the
    // exec, which they do because both stay in scope until waitpid.
    std::vector<std::string> copy = args;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The clock starts before fork, so the time includes starting the process.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    // The child drops all output and exits with 127 if execv fails, so the parent sees a nonzero
    // status.
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only a normal exit with status 0 counts; a signal or any other code gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

inline std::string ScratchDirectory(const char* name) {
    // The process id in the name keeps two concurrent runs out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace zbrv::bench
