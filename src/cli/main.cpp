// zbrv: the scriptable command line of ZB/RV Config.
#include "cli/cli_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zbrv::cli::RunCli(args);
}
