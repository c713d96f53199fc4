// The flash update subcommand.
#include "cli/args.h"
#include "cli/cli_app.h"
#include "cli/context.h"
#include "model/device.h"

namespace zbrv::cli {

int CmdFlash(const std::vector<std::string>& words)
{
    Args args;
    if (!args.Parse(words, {{"--yes"}, {}, {}}))
        return Fail("flash", args.Error(), kExitUsage);
    if (args.Positionals().size() != 2)
        return Fail("flash", "usage: zbrv flash UNIT FILE [--yes]", kExitUsage);
    return Fail("flash", "firmware updates are not available in this build", kExitFailed);
}

}  // namespace zbrv::cli
