// zbrv-unitsim: emulated LAN units on loopback until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "platform/udp_socket.h"
#include "sim/udp_server.h"
#include "sim/units_file.h"

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: zbrv-unitsim [--units FILE] [--port N] [--broadcast] [--help]\n"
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
           "  --help         this text\n"
           "\n"
        << zbrv::sim::UnitsFileHelp();
}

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
        server.AddUnit(std::make_shared<Unit>(unitSpec));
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
