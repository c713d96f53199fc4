// zbrv-unitsim: emulated LAN units on loopback until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/udp_socket.h"
#include "sim/udp_server.h"
#include "sim/units_file.h"

namespace {

// The units-file help is appended after the option text.
void PrintUsage(std::ostream& out) {
    out << "Usage: zbrv-unitsim [--units FILE] [--port N] [--broadcast] [--help]\n"
           "       zbrv-unitsim ... [--loss P] [--duplicate P] [--stale P] [--seed N]\n"
           "Emulates ZB/RV units on the LAN side: unit k answers on 127.0.0.(k+2), port 8051 by default.\n"
           "Prints one line per unit and then READY once every unit answers; stops on SIGTERM or SIGINT.\n"
           "\n"
           "  --units FILE   the units to emulate (default: the built-in set; its USB units are\n"
           "                 served in process only and are left out here)\n"
           "  --port N       UDP port of every unit; 0 picks a free one (shown in the unit lines)\n"
           "  --first-address A.B.C.D\n"
           "                 unit k answers on A.B.C.D + k instead; outside 127.0.0.0/8 only inside a\n"
           "                 private network namespace (refused when an adapter other than loopback\n"
           "                 has an IPv4 address)\n"
           "  --broadcast    also answer broadcasts on 0.0.0.0:PORT; only inside a private network\n"
           "                 namespace (refused when an adapter other than loopback is up)\n"
           "  --loss P       a poor LAN for every unit: P percent of the exchanges are lost, half\n"
           "                 of them the request (the unit never sees it), half the answer (the\n"
           "                 unit acted on the request)\n"
           "  --duplicate P  P percent of the answers go out twice\n"
           "  --stale P      P percent of the answers are held back and sent just before the\n"
           "                 answer to the unit's next request\n"
           "  --seed N       where the draws of --loss, --duplicate and --stale start (default 1;\n"
           "                 unit k uses N + k), so that a failing run can be repeated; these\n"
           "                 options replace the units file's own \"faults\" rates\n"
           "  --version      the program's name and version\n"
           "  --help         this text\n"
           "\n"
        << zbrv::sim::UnitsFileHelp();
}

// The poor-LAN options, each set only when given.
struct LanFaultOptions {
    // Unset options leave each unit's faults from the units file as they are.
    std::optional<uint8_t> loss, duplicate, stale;
    std::optional<uint32_t> seed;

    void ApplyTo(zbrv::sim::Faults& faults, uint32_t unitIndex) const {
        if (loss) faults.lossPercent = *loss;
        if (duplicate) faults.duplicatePercent = *duplicate;
        if (stale) faults.stalePercent = *stale;
        // Per-unit seeds: with --seed 7, the first LAN unit draws from 7 and the third from 9. The
        // index counts LAN units only.
        if (seed) faults.seed = *seed + unitIndex;
    }
};

// Digits alone: CLI::Range takes "1.5" or "http" for numbers out of range.
const CLI::Validator kWholeNumber(
    [](std::string& text) {
        // An empty string means the value is accepted. An empty value or any non-digit, such as a
        // sign or a dot, is refused.
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos
                   ? std::string()
                   : "Value " + text + " is not a whole number";
    },
    "");

// A value taken only when its option is given, within [0, max].
template <typename Target>
CLI::Option* AddBoundedOption(CLI::App& app, const std::string& name, std::optional<Target>& target, uint64_t max) {
    // The digit check runs before the range check. The value is therefore at most `max` when cast,
    // so it fits Target (100 for the uint8_t percentages).
    return app
        .add_option_function<uint64_t>(name, [&target](const uint64_t& value) { target = static_cast<Target>(value); })
        ->check(kWholeNumber)
        ->check(CLI::Range(uint64_t{0}, max));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zbrv::sim;
    // The serving thread must not take the stop signals: they are blocked before it starts
    // and waited for below. A reader that went away must not kill us on the READY line.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads started later inherit this mask, so only sigwait below receives the stop signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string unitsPath;
    UdpServerOptions options;
    LanFaultOptions lanFaults;
    CLI::App app("zbrv-unitsim", "zbrv-unitsim");
    // A repeated option counts the last time it is given.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", std::string("zbrv-unitsim ") + ZBRV_VERSION);
    app.add_option("--units", unitsPath);
    // Port 0 is allowed and means the server picks a free one.
    app.add_option("--port", options.port)->check(kWholeNumber)->check(CLI::Range(0, 65535));
    // The validator has already accepted the text before this callback runs, so this parse cannot
    // fail.
    app.add_option_function<std::string>(
           "--first-address",
           [&options](const std::string& text) { zbrv::platform::ParseIpv4(text, options.firstAddress); })
        ->check(CLI::Validator(
            [](std::string& text) {
                uint32_t address = 0;
                return zbrv::platform::ParseIpv4(text, address) ? std::string() : "needs a dotted IPv4 address";
            },
            "A.B.C.D"));
    app.add_flag("--broadcast", options.broadcast);
    AddBoundedOption(app, "--loss", lanFaults.loss, 100);
    AddBoundedOption(app, "--duplicate", lanFaults.duplicate, 100);
    AddBoundedOption(app, "--stale", lanFaults.stale, 100);
    AddBoundedOption(app, "--seed", lanFaults.seed, 0xFFFFFFFFu);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        PrintUsage(std::cout);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "zbrv-unitsim: " << e.what() << "\nzbrv-unitsim --help describes the options.\n";
        return 2;
    }

    // The built-in set stays in use when --units is not given.
    std::vector<UnitSpec> unitSpecs = DefaultUnits();
    std::string error;
    if (!unitsPath.empty() && !LoadUnitsFile(unitsPath, unitSpecs, error)) {
        std::cerr << "zbrv-unitsim: " << error << "\n";
        return 1;
    }

    UdpUnitServer server;
    std::vector<const UnitSpec*> served;
    // Only LAN units are served. `served` is appended in AddUnit order, so served[k] describes the
    // server's unit k and HostText(k).
    for (const UnitSpec& unitSpec : unitSpecs) {
        if (unitSpec.link != Link::Lan) continue;
        // A copy keeps the command-line faults out of the loaded specs.
        UnitSpec withFaults = unitSpec;
        lanFaults.ApplyTo(withFaults.faults, static_cast<uint32_t>(served.size()));
        server.AddUnit(std::make_shared<Unit>(withFaults));
        // The pointer stays valid because unitSpecs is not resized after this loop.
        served.push_back(&unitSpec);
    }
    if (served.empty()) {
        std::cerr << "zbrv-unitsim: no LAN units to emulate\n";
        return 1;
    }
    if (!server.Start(options)) {
        std::cerr << "zbrv-unitsim: " << server.Error() << "\n";
        return 1;
    }
    // Printed only after Start, so a port chosen by the server (port 0) already appears in
    // HostText.
    for (size_t k = 0; k < served.size(); ++k) {
        const auto mac = served[k]->mac;
        char macText[18];
        std::snprintf(macText, sizeof macText, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                      mac[5]);
        std::cout << server.HostText(k) << ' ' << macText << ' ' << served[k]->preset << ' ' << served[k]->label
                  << '\n';
    }
    // endl flushes, so a reader waiting for READY sees it without the process exiting.
    std::cout << "READY" << std::endl;

    int received = 0;
    // Blocks until SIGTERM or SIGINT; the serving thread runs meanwhile.
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
