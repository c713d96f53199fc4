// The yardstick of the LAN benchmarks: one datagram to a simulated unit and its answer on a
// plain socket, with nothing of the program's channel in between.
#pragma once
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "link/datagram.h"
#include "link/udp_channel.h"
#include "platform/udp_socket.h"

namespace zbrv::bench {

inline double NanosecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

// Round trips of `request` to `address`:`port` on a plain socket of its own.
class PlainRoundTrip {
public:
    PlainRoundTrip(uint32_t address, uint16_t port, std::vector<uint8_t> request)
        : address_(address), port_(port), request_(std::move(request)) {
        if (!socket_.Open()) socket_.Close();
    }
    // Nanoseconds per round trip over `rounds` of them; negative when an answer did not come.
    double Run(int rounds) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            if (socket_.SendTo(address_, port_, request_.data(), request_.size()) < 0) return -1;
            if (socket_.Receive(answer_, sizeof answer_, 1000) <= static_cast<int>(kDatagramHeaderSize)) return -1;
        }
        return NanosecondsSince(start) / rounds;
    }

private:
    platform::UdpSocket socket_;
    uint32_t address_;
    uint16_t port_;
    std::vector<uint8_t> request_;
    uint8_t answer_[kDatagramBufferSize];
};

inline double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of `blocks` blocks of `rounds` round trips, the first block left out (warm-up).
inline double PlainRoundTripNs(uint32_t address, uint16_t port, const std::vector<uint8_t>& request, int rounds,
                               int blocks = 9) {
    PlainRoundTrip trip(address, port, request);
    std::vector<double> perBlock;
    for (int block = 0; block <= blocks; ++block) {
        const double ns = trip.Run(rounds);
        if (ns < 0) return -1;
        if (block > 0) perBlock.push_back(ns);
    }
    return Median(perBlock);
}

// Keeps this process, and the threads it starts later, on the processor it runs on. The
// program and the simulated unit then take turns on one processor, as a round trip is
// measured: on an idle machine a datagram to a thread on another, sleeping processor
// costs that processor's wake-up, tens of microseconds that depend only on where the
// scheduler happened to place the threads. Best effort; false when it could not be done.
inline bool KeepToOneProcessor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The last line every benchmark of this kind prints.
inline void PrintRatio(double ratio) { std::printf("ratio: %.2f\n", ratio); }

}  // namespace zbrv::bench
