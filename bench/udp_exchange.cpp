// One UDP exchange of the program's channel against a plain socket round trip to the same
// simulated unit on loopback, in one run: what the channel adds to the network's own cost.
// Prints, as its last line, the exchange's time over the round trip's.
#include <chrono>
#include <cstdio>
#include <memory>

#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "platform/ui_hooks.h"
#include "round_trip.h"
#include "sim/udp_server.h"
#include "sim/unit.h"

namespace {

using namespace zbrv;

constexpr int kBlocks = 21;
constexpr int kRoundsPerBlock = 250;

}  // namespace

int main() {
    if (!bench::KeepToOneProcessor()) std::fprintf(stderr, "Threads not kept to one processor.\n");
    platform::ScriptedUiHooks ui;
    platform::ScopedUi useUi(ui);
    sim::UnitSpec unitSpec;
    unitSpec.link = sim::Link::Lan;
    unitSpec.mac = {0x02, 0x5A, 0x42, 0x00, 0x05, 0x01};
    sim::UdpUnitServer server;
    server.AddUnit(std::make_shared<sim::Unit>(unitSpec));
    sim::UdpServerOptions options;
    options.port = 0;
    if (!server.Start(options)) {
        std::fprintf(stderr, "Can't start the simulated unit: %s\n", server.Error().c_str());
        return 1;
    }
    DeviceInfo unit;
    unit.hostText = server.HostText(0);
    UdpChannel channel;
    if (!RefreshInfo(channel, unit)) {
        std::fprintf(stderr, "The simulated unit does not answer: %s\n", channel.Error().c_str());
        return 1;
    }
    // A version query: a short request with a short answer, as most exchanges are.
    std::vector<uint8_t> request = DatagramTo(&unit, kPacketControl);
    request.push_back(kControlVersion);

    // Blocks of plain round trips and of exchanges take turns, so that both see the same
    // load of the machine; each figure is the median of its blocks.
    bench::PlainRoundTrip plain(server.AddressOf(0), server.Port(), request);
    uint8_t answer[kControlAnswerLength];
    auto exchanges = [&](int rounds) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            if (channel.Exchange(unit, request.data(), request.size(), kExpectControlAnswer, answer, sizeof answer,
                                 2) != static_cast<int>(kControlAnswerLength))
                return -1.0;
        return bench::NanosecondsSince(start) / rounds;
    };
    std::vector<double> plainBlocks;
    std::vector<double> exchangeBlocks;
    const uint64_t socketsBefore = platform::SocketsOpened();
    for (int block = 0; block <= kBlocks; ++block) {
        const double plainNs = plain.Run(kRoundsPerBlock);
        const double exchangeNs = exchanges(kRoundsPerBlock);
        if (plainNs < 0 || exchangeNs < 0) {
            std::fprintf(stderr, "No answer: %s\n", channel.Error().c_str());
            return 1;
        }
        if (block == 0) continue;  // warm-up
        plainBlocks.push_back(plainNs);
        exchangeBlocks.push_back(exchangeNs);
    }
    const double plainNs = bench::Median(plainBlocks);
    const double exchangeNs = bench::Median(exchangeBlocks);
    std::printf("plain round trip: %.1f us\n", plainNs / 1000);
    std::printf("Exchange:         %.1f us (%llu sockets opened in %d exchanges)\n", exchangeNs / 1000,
                static_cast<unsigned long long>(platform::SocketsOpened() - socketsBefore),
                (kBlocks + 1) * kRoundsPerBlock);
    bench::PrintRatio(exchangeNs / plainNs);
    return 0;
}
