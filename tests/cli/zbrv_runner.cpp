// Child-process runner for the zbrv end-to-end tests.
#include "cli/zbrv_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zbrv::test {

namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}
}  // namespace

RunResult RunZbrv(const std::vector<std::string>& args, const std::string& stdinText) {
    const std::string program = std::string(ZBRV_BINARY_DIR) + "/src/cli/zbrv";
    char outPath[] = "/tmp/zbrv-out-XXXXXX";
    char errPath[] = "/tmp/zbrv-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    int input[2];
    if (outFd < 0 || errFd < 0 || pipe(input) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        close(input[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(input[0]);
    if (!stdinText.empty()) (void)!write(input[1], stdinText.data(), stdinText.size());
    close(input[1]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(outFd);
    close(errFd);
    RunResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    std::remove(outPath);
    std::remove(errPath);
    return result;
}

}  // namespace zbrv::test
