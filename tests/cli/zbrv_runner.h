// Runs the built zbrv program with arguments and optional standard input, capturing its
// output, for end-to-end tests of the command line.
#pragma once
#include <string>
#include <vector>

namespace zbrv::test {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `stdinText` is fed through a pipe, so the program never sees a terminal. `environment`
// holds NAME=VALUE texts set for the program besides the test's own environment.
RunResult RunZbrv(const std::vector<std::string>& args, const std::string& stdinText = {},
                  const std::vector<std::string>& environment = {});

// Runs zbrv with standard input, output and error on one pseudo-terminal, as a technician
// at a terminal sees it; `out` holds everything the terminal showed.
RunResult RunZbrvOnTerminal(const std::vector<std::string>& args);

}  // namespace zbrv::test
