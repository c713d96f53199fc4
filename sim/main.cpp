// zbrv-unitsim: emulated LAN units on loopback until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/udp_socket.h"
#include "sim/udp_server.h"
#include "sim/units_file.h"

namespace {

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
           "  --help         this text\n"
           "\n"
        << zbrv::sim::UnitsFileHelp();
}

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoul(text);
    return value <= max;
}

// The poor-LAN options, each set only when given.
struct LanFaultOptions {
    std::optional<uint8_t> loss, duplicate, stale;
    std::optional<uint32_t> seed;

    void ApplyTo(zbrv::sim::Faults& faults, uint32_t unitIndex) const {
        if (loss) faults.lossPercent = *loss;
        if (duplicate) faults.duplicatePercent = *duplicate;
        if (stale) faults.stalePercent = *stale;
        if (seed) faults.seed = *seed + unitIndex;
    }
};

bool ParsePort(const std::string& text, uint16_t& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(text);
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string unitsPath;
    UdpServerOptions options;
    LanFaultOptions lanFaults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
        if (arg == "--broadcast") {
            options.broadcast = true;
        } else if (arg == "--units" && i + 1 < argc) {
            unitsPath = argv[++i];
        } else if (arg == "--first-address" && i + 1 < argc) {
            if (!zbrv::platform::ParseIpv4(argv[++i], options.firstAddress)) {
                std::cerr << "zbrv-unitsim: --first-address needs a dotted IPv4 address\n";
                return 2;
            }
        } else if ((arg == "--loss" || arg == "--duplicate" || arg == "--stale") && i + 1 < argc) {
            unsigned long percent = 0;
            if (!ParseNumber(argv[++i], 100, percent)) {
                std::cerr << "zbrv-unitsim: " << arg << " needs a percentage 0..100\n";
                return 2;
            }
            auto& target = arg == "--loss"        ? lanFaults.loss
                           : arg == "--duplicate" ? lanFaults.duplicate
                                                  : lanFaults.stale;
            target = static_cast<uint8_t>(percent);
        } else if (arg == "--seed" && i + 1 < argc) {
            unsigned long seed = 0;
            if (!ParseNumber(argv[++i], 0xFFFFFFFFul, seed)) {
                std::cerr << "zbrv-unitsim: --seed needs a number 0..4294967295\n";
                return 2;
            }
            lanFaults.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--port" && i + 1 < argc) {
            if (!ParsePort(argv[++i], options.port)) {
                std::cerr << "zbrv-unitsim: --port needs a number 0..65535\n";
                return 2;
            }
        } else {
            std::cerr << "zbrv-unitsim: unknown or incomplete option " << arg << "\n\n";
            PrintUsage(std::cerr);
            return 2;
        }
    }

    std::vector<UnitSpec> unitSpecs = DefaultUnits();
    std::string error;
    if (!unitsPath.empty() && !LoadUnitsFile(unitsPath, unitSpecs, error)) {
        std::cerr << "zbrv-unitsim: " << error << "\n";
        return 1;
    }

    UdpUnitServer server;
    std::vector<const UnitSpec*> served;
    for (const UnitSpec& unitSpec : unitSpecs) {
        if (unitSpec.link != Link::Lan) continue;
        UnitSpec withFaults = unitSpec;
        lanFaults.ApplyTo(withFaults.faults, static_cast<uint32_t>(served.size()));
        server.AddUnit(std::make_shared<Unit>(withFaults));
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
    for (size_t k = 0; k < served.size(); ++k) {
        const auto mac = served[k]->mac;
        char macText[18];
        std::snprintf(macText, sizeof macText, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                      mac[5]);
        std::cout << server.HostText(k) << ' ' << macText << ' ' << served[k]->preset << ' ' << served[k]->label
                  << '\n';
    }
    std::cout << "READY" << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
