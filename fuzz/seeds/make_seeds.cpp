// Writes the seed inputs of the fuzz targets that the simulator and the file writers can
// give: info datagrams, record and status answers, command answers over both links,
// request sequences, configuration and flash update files. make_fuzz_seeds OUTPUT_DIR
// writes OUTPUT_DIR/<target>/<name>; fuzz/make-corpus.sh adds the text seeds and HEX files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "firmware/tcf_file.h"
#include "link/device_info.h"
#include "link/record_transfer.h"
#include "link/udp_channel.h"
#include "model/config_file.h"
#include "platform/clock.h"
#include "sim/unit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace zbrv;

fs::path g_out;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
    Bytes bytes{first};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

sim::UnitSpec Spec(const char* preset, uint8_t last, bool scrambled, bool password) {
    sim::UnitSpec unitSpec;
    unitSpec.preset = preset;
    unitSpec.mac = {2, 0x5A, 0x42, 0, 0, last};
    unitSpec.restartDelayMs = 0;
    unitSpec.scrambled = scrambled;
    if (password) unitSpec.password = "pw";
    unitSpec.info = {{"MODE", "B"}, {"GROUP", "1;2"}, {"SYSNAME", "Seed"}, {"TIMER1", "10"}};
    unitSpec.secondary.present = last % 2 == 0;
    return unitSpec;
}

DeviceInfo Addressed(const sim::UnitSpec& unitSpec) {
    DeviceInfo info;
    std::copy(unitSpec.mac.begin(), unitSpec.mac.end(), info.header.begin() + kSenderMacAt);
    return info;
}

Bytes Datagram(uint8_t type, const DeviceInfo* info, const Bytes& body) {
    Bytes datagram = DatagramTo(info, type);
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

Bytes CommandDatagram(const DeviceInfo& info, const Bytes& frame) {
    Bytes datagram = DatagramAddressedTo(info, kPacketCommand);
    datagram.push_back(0);  // reserved; the frame follows
    datagram.insert(datagram.end(), frame.begin(), frame.end());
    return datagram;
}

// A request frame: its length byte, the letter, the sub-command and the arguments.
Bytes Frame(char letter, uint8_t sub, const Bytes& arguments = {}) {
    Bytes frame{0, static_cast<uint8_t>(letter), sub};
    frame.insert(frame.end(), arguments.begin(), arguments.end());
    frame[0] = static_cast<uint8_t>(frame.size() - 1);
    return frame;
}

Bytes First(const sim::Reply& reply) { return reply.packets.empty() ? Bytes{} : reply.packets.front(); }

void UnitSeeds(const char* preset, uint8_t last, bool scrambled, bool password) {
    const sim::UnitSpec unitSpec = Spec(preset, last, scrambled, password);
    sim::Unit unit(unitSpec);
    const DeviceInfo info = Addressed(unitSpec);
    const std::string tag = std::string(preset) + "_" + std::to_string(last);

    const Bytes discovery = Datagram(kPacketInfo, nullptr, {});
    const Bytes infoAnswer = First(unit.HandleDatagram(discovery.data(), discovery.size()));
    Write("info_packet", tag, infoAnswer);
    Write("device_info", tag, infoAnswer);

    const Bytes record = Datagram(kPacketRecord, &info, {kRecordRead, 0});
    Write("record_mapping", tag + "_setup", First(unit.HandleDatagram(record.data(), record.size())));
    const Bytes status = Datagram(kPacketStatus, &info, {0});
    Write("record_mapping", tag + "_status", First(unit.HandleDatagram(status.data(), status.size())));

    // Command answers: over HID (mode 0) a command index and the report, over Ethernet
    // (mode 1) an answer shape, the sub-command and the datagram.
    struct Command {
        uint8_t index;  // in the fuzz target's table
        Bytes input;    // what the command takes from the input before its answer
        Bytes frame;
        uint8_t shape;  // Ethernet: how the results are read
    };
    const Command commands[] = {
        {0, {}, Frame('E', 10), 0},
        {1, {}, Frame('E', 17), 2},
        {2, {}, Frame('E', 38), 1},
        {3, {}, Frame('E', 39), 1},
        {5, {8}, Frame('E', 36, {0x00, 0, 0x10, 0, 8}), 3 | (8 << 3)},
        {8, {}, Frame('F', 3, {0x23, 0x01}), 4},
    };
    for (const Command& command : password ? std::span<const Command>() : std::span<const Command>(commands)) {
        Bytes report = command.frame;
        report.resize(64, 0);
        const Bytes answer = First(unit.HandleReport(report.data(), report.size()));
        Bytes hid{0, command.index};
        hid.insert(hid.end(), command.input.begin(), command.input.end());
        hid.push_back(static_cast<uint8_t>(answer.size()));
        hid.insert(hid.end(), answer.begin(), answer.end());
        Write("command_answers", tag + "_hid_" + std::to_string(command.index), hid);

        const Bytes request = CommandDatagram(info, command.frame);
        const Bytes datagram = First(unit.HandleDatagram(request.data(), request.size()));
        if (datagram.size() < 8) continue;
        Bytes lan{1, command.shape, command.frame[2], static_cast<uint8_t>(datagram.size() - 8)};
        lan.insert(lan.end(), datagram.begin(), datagram.end());
        Write("command_answers", tag + "_lan_" + std::to_string(command.index), lan);
    }

    // Request sequences for the emulated unit: the unit choice, then [length | 0x80 for
    // USB, bytes]...
    Bytes sequence{static_cast<uint8_t>((last & 3) | (scrambled ? 32 : 0) | (password ? 64 : 0))};
    for (const Bytes& datagram : {discovery, record, status, CommandDatagram(info, Frame('E', 10))}) {
        sequence.push_back(static_cast<uint8_t>(datagram.size()));
        sequence.insert(sequence.end(), datagram.begin(), datagram.end());
    }
    for (const Bytes& frame : {Frame('E', 10), Frame('F', 3, {0x10, 0}), Frame('G', 4, {1})}) {
        sequence.push_back(static_cast<uint8_t>(0x80 | frame.size()));
        sequence.insert(sequence.end(), frame.begin(), frame.end());
    }
    Write("sim_requests", tag, sequence);

    // A configuration file of this unit, and its record for the harness to wrap.
    const Bytes configRecord = unit.ConfigRecord();
    Write("config_file", tag + "_file", Prefixed(0, BuildConfigurationFile(configRecord)));
    Write("config_file", tag + "_record", Prefixed(1, configRecord));
}

void TcfSeeds() {
    TcfContents plain;
    plain.deviceType = 64;
    plain.version = 0x0311;
    plain.appStart = 0x103010;
    plain.flash1 = Bytes(64, 0xA5);
    Write("tcf_reader", "flash1", ComposeTcf(plain));

    TcfContents both = plain;
    both.options = "OPT3";
    both.altDeviceType = 26;
    both.flash2Start = 0x140000;
    both.flash2 = Bytes(32, 0x5A);
    both.secondaryStart = 0x08000000;
    both.secondary = Bytes(16, 0x11);
    Write("tcf_reader", "flash2_options_secondary", ComposeTcf(both));

    TcfContents board;
    board.deviceType = 90;
    board.applicationName = "app.bin";
    board.application = Bytes(48, 0x7F);
    Write("tcf_reader", "single_board", ComposeTcf(board));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT_DIR\n");
        return 2;
    }
    g_out = argv[1];
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);
    uint8_t last = 1;
    for (const char* preset : {"current", "moved", "old", "oversize"}) {
        UnitSeeds(preset, last++, false, false);
        UnitSeeds(preset, last++, true, true);
    }
    TcfSeeds();
    return 0;
}
