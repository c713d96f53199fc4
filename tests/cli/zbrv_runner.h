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

// `stdinText` is fed through a pipe, so the program never sees a terminal.
RunResult RunZbrv(const std::vector<std::string>& args, const std::string& stdinText = {});

}  // namespace zbrv::test
