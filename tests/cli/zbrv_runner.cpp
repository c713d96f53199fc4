// Child-process runner for the zbrv end-to-end tests.
#include "cli/zbrv_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zbrv::test {

namespace {
// Reads the whole file in binary mode, so bytes such as carriage returns or terminal escapes reach
// the test unchanged.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

const std::string& Program() {
    // Built once, on first call, from the compile-time ZBRV_BINARY_DIR, so the tests run the
    // binary of their own build tree.
    static const std::string program = std::string(ZBRV_BINARY_DIR) + "/src/cli/zbrv";
    return program;
}

// Runs only in a forked child; if execv fails, the child ends with status 127 through _exit, which
// skips the atexit handlers and stdio buffers copied from the parent by fork.
[[noreturn]] void ExecZbrv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program().c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(Program().c_str(), argv.data());
    _exit(127);
}

int ExitStatus(pid_t pid) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}
}  // namespace

RunResult RunZbrv(const std::vector<std::string>& args, const std::string& stdinText,
                  const std::vector<std::string>& environment) {
    // mkstemp overwrites the XXXXXX in these arrays, so after the call they hold the real names
    // that Slurp and std::remove use later.
    char outPath[] = "/tmp/zbrv-out-XXXXXX";
    char errPath[] = "/tmp/zbrv-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    int input[2];
    if (outFd < 0 || errFd < 0 || pipe(input) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child the pipe's read end becomes standard input and the two files take output
        // and error; closing the write end lets the program see end of input once the parent
        // closes its copy.
        dup2(input[0], 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        close(input[1]);
        // putenv adds each NAME=VALUE to the environment the child inherited, and execv passes
        // that environment on.
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        ExecZbrv(args);
    }
    close(input[0]);
    if (!stdinText.empty()) (void)!write(input[1], stdinText.data(), stdinText.size());
    close(input[1]);
    // Waiting before reading the files ensures the program has finished writing them.
    const int status = ExitStatus(pid);
    close(outFd);
    close(errFd);
    RunResult result;
    result.status = status;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    std::remove(outPath);
    std::remove(errPath);
    return result;
}

RunResult RunZbrvOnTerminal(const std::vector<std::string>& args) {
    int terminal = -1;
    // forkpty puts the child's standard input, output and error on the terminal, and the parent
    // reads all of it through `terminal`.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return {};
    if (pid == 0) ExecZbrv(args);
    RunResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than taken as the end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the program has ended and closed its side
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    result.status = ExitStatus(pid);
    return result;
}

}  // namespace zbrv::test
