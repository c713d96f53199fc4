// The zbrv-unitsim executable: READY once its units answer, a clean stop on SIGTERM and
// SIGINT, clear refusals of bad arguments and units files.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/udp_socket.h"
#include "sim_requests.h"

// Passed to posix_spawn, so the child inherits this test's environment.
extern char** environ;

namespace zbrv::sim {
namespace {

using namespace testing;

// ZBRV_BINARY_DIR comes from the build and locates the built executable.
const char* const kExecutable = ZBRV_BINARY_DIR "/sim/zbrv-unitsim";
// Ten seconds: the default limit for Line, and so for waiting on each unit line and on READY.
constexpr int kStartWaitMs = 10000;

// A started zbrv-unitsim with its standard output and error on pipes; killed by its PID if
// a test leaves it running.
class SimProcess {
public:
    // If a pipe cannot be made, or the spawn fails, pid_ stays -1 and Started() is false. The
    // child gets the pipes' write ends as its descriptors 1 and 2 and closes their read ends. argv
    // points into the strings of `args`, which outlive the posix_spawn call.
    explicit SimProcess(std::vector<std::string> args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        args.insert(args.begin(), kExecutable);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kExecutable, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copies of the write ends. Without this, reads would never see
        // end-of-file after the child exits, and AllOf would block forever.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // Only a process not yet reaped by Wait is killed and reaped here, because Wait sets pid_ to
    // -1.
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    bool Started() const { return pid_ > 0; }

    // The next line of standard output within the wait; empty when none came.
    std::string Line(int waitMs = kStartWaitMs) {
        // The deadline is fixed once. Several partial reads therefore share one wait of `waitMs`
        // in total, rather than getting a fresh wait each.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (true) {
            // Bytes after the last newline stay in buffer_ for the next call. A final line without
            // a newline is never returned by Line, but Output still includes it.
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd pfd{out_, POLLIN, 0};
            // A time-out, a poll error or a deadline already passed all return an empty string.
            // That is why the READY loop treats an empty line as failure.
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // AllOf reads until end-of-file, so it blocks until the child has closed its output, usually
    // by exiting. The tests call it after Wait.
    std::string AllOf(int fd) {
        std::string text;
        char chunk[512];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
        return text;
    }
    // Bytes already pulled in by Line but not yet returned come first, so no output is lost
    // between the two readers.
    std::string Output() { return buffer_ + AllOf(out_); }
    std::string Errors() { return AllOf(err_); }

    void Signal(int signal) { kill(pid_, signal); }
    // The exit code, or -1 when it did not exit normally.
    int Wait() {
        // pid_ is cleared so the destructor does not kill an already reaped process. A process
        // ended by a signal gives -1.
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string buffer_;
};

// The parameter is the signal number sent to stop the simulator.
class StopSignal : public ::testing::TestWithParam<int> {};

// With port 0, every line before READY describes one unit. The first one is parsed to find the
// real port, a LAN info request is sent to it, and then the stop signal must end the process with
// exit code 0.
TEST_P(StopSignal, ServesTheDefaultUnitsFromReadyOnAndStopsCleanly) {
    SimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.Started());
    std::vector<std::string> units;
    for (std::string line = sim.Line(); line != "READY"; line = sim.Line()) {
        ASSERT_FALSE(line.empty()) << "no READY line";
        units.push_back(line);
    }
    ASSERT_FALSE(units.empty());
    // "127.0.0.2:PORT MAC PRESET LABEL"
    const std::string& first = units[0];
    ASSERT_EQ(first.rfind("127.0.0.2:", 0), 0u) << first;
    const int port = std::stoi(first.substr(10));
    ASSERT_GT(port, 0);

    platform::UdpSocket client;
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(client.Bind(0x7F000001u, 0));
    const Bytes request = Header(kPacketInfo);
    // The request is a bare 22-byte header. A real answer must be longer than that header, and its
    // text after the header starts with "PRODUCT:".
    ASSERT_EQ(client.SendTo(0x7F000002u, static_cast<uint16_t>(port), request.data(), request.size()), 22);
    Bytes answer(1500);
    const int n = client.Receive(answer.data(), answer.size(), 5000);
    ASSERT_GT(n, 22);
    answer.resize(static_cast<size_t>(n));
    EXPECT_EQ(TextFrom(answer, 22).rfind("PRODUCT:", 0), 0u);

    sim.Signal(GetParam());
    EXPECT_EQ(sim.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT));

// The file name includes the PID so parallel test runs do not clash. Only the LAN unit gets a line
// before READY: the USB unit in the file prints none, as the second Line must already be "READY".
TEST(UnitsimExecutable, ServesTheUnitsOfAUnitsFile) {
    const std::string path = ::testing::TempDir() + "unitsim_units_" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << R"({"units": [{"label": "Only one", "mac": "02:5A:42:00:09:09", "preset": "old"},
                                          {"label": "In process", "link": "usb", "mac": "02:5A:42:00:09:0A"}]})";
    SimProcess sim({"--units", path, "--port", "0"});
    const std::string line = sim.Line();
    EXPECT_NE(line.find(" 02:5A:42:00:09:09 old Only one"), std::string::npos) << line;
    EXPECT_EQ(sim.Line(), "READY");
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
    std::remove(path.c_str());
}

// exitCode is 1 for a units-file error and 2 for an argument error. `error` is only the start of
// standard error, so missingValue's text has no trailing newline.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* error;  // start of standard error
};

class UnitsimRefuses : public ::testing::TestWithParam<Refusal> {};

// Wait comes before Errors, because Errors reads to end-of-file. No refusal may print READY on
// standard output.
TEST_P(UnitsimRefuses, WithAnExitCodeAndAMessage) {
    SimProcess sim(GetParam().args);
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.Wait(), GetParam().exitCode);
    const std::string errors = sim.Errors();
    EXPECT_EQ(errors.substr(0, std::string(GetParam().error).size()), GetParam().error) << errors;
    EXPECT_EQ(sim.Output().find("READY"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UnitsimRefuses,
    ::testing::Values(
        Refusal{"missingFile",
                {"--units", "/nonexistent/units.json"},
                1,
                "zbrv-unitsim: Can't open units file /nonexistent/units.json\n"},
        Refusal{"badPort", {"--port", "70000"}, 2, "zbrv-unitsim: --port: Value 70000 not in range 0 to 65535\n"},
        Refusal{"textPort", {"--port", "http"}, 2, "zbrv-unitsim: --port: Value http is not a whole number\n"},
        Refusal{"negativePort", {"--port", "-1"}, 2, "zbrv-unitsim: --port: Value -1 is not a whole number\n"},
        Refusal{"badLoss", {"--loss", "101"}, 2, "zbrv-unitsim: --loss: Value 101 not in range 0 to 100\n"},
        Refusal{
            "badDuplicate", {"--duplicate", "1.5"}, 2, "zbrv-unitsim: --duplicate: Value 1.5 is not a whole number\n"},
        Refusal{"badStale", {"--stale", "200"}, 2, "zbrv-unitsim: --stale: Value 200 not in range 0 to 100\n"},
        Refusal{"badSeed",
                {"--seed", "4294967296"},
                2,
                "zbrv-unitsim: --seed: Value 4294967296 not in range 0 to 4294967295\n"},
        Refusal{"badAddress",
                {"--first-address", "127.0.0"},
                2,
                "zbrv-unitsim: --first-address: needs a dotted IPv4 address\n"},
        Refusal{"missingValue", {"--port"}, 2, "zbrv-unitsim: --port: 1 required"},
        Refusal{"unknownOption", {"--fast"}, 2, "zbrv-unitsim: The following argument was not expected: --fast\n"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// --help exits with 0 and writes to standard output, starting with the usage line. The help text
// also lists every option and the units-file keys named here.
TEST(UnitsimExecutable, HelpDescribesTheOptionsAndTheUnitsFile) {
    SimProcess sim({"--help"});
    EXPECT_EQ(sim.Wait(), 0);
    const std::string help = sim.Output();
    EXPECT_EQ(help.rfind("Usage: zbrv-unitsim [--units FILE] [--port N] [--broadcast] [--help]\n", 0), 0u);
    EXPECT_NE(help.find("Units file (JSON)"), std::string::npos);
    EXPECT_NE(help.find("\"faults\""), std::string::npos);
    for (const char* option :
         {"--units FILE", "--port N", "--first-address A.B.C.D", "--broadcast", "--loss P", "--duplicate P",
          "--stale P", "--seed N", "--version", "--help", "\"rebootAfterWrites\""})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(UnitsimExecutable, TakesTheLastOfARepeatedOption) {
    SimProcess sim({"--port", "8051", "--first-address", "127.0.0.1", "--port", "0", "--first-address", "127.0.0.40"});
    const std::string line = sim.Line();
    EXPECT_EQ(line.rfind("127.0.0.40:", 0), 0u) << line << sim.Errors();
    EXPECT_EQ(line.rfind("127.0.0.40:8051 ", 0), std::string::npos) << line;
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
}

// ZBRV_VERSION comes from the build. The output must be exactly the program name, that version and
// a newline.
TEST(UnitsimExecutable, VersionNamesTheProgramAndItsVersion) {
    SimProcess sim({"--version"});
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_EQ(sim.Output(), std::string("zbrv-unitsim ") + ZBRV_VERSION + "\n");
}

// After "--", the text "--help" is taken as a plain argument rather than an option. The process
// exits with 2, prints nothing on standard output, and names the unexpected arguments on standard
// error.
TEST(UnitsimExecutable, TakesTheOptionsAfterADoubleDashAsArguments) {
    SimProcess sim({"--port", "0", "--", "--help"});
    EXPECT_EQ(sim.Wait(), 2);
    EXPECT_EQ(sim.Errors().rfind("zbrv-unitsim: The following arguments were not expected: --help --\n", 0), 0u)
        << sim.Errors();
    EXPECT_EQ(sim.Output(), "");
}

}  // namespace
}  // namespace zbrv::sim
