// Requests built byte by byte as the configurator puts them on the wire, so the simulator
// is checked against the wire format and not against our own link code (only the names of
// the packet types and offsets are shared).
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/datagram.h"

namespace zbrv::sim::testing {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

// The PC's own MAC in every request header.
inline constexpr Mac kPcMac{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// A command frame: length byte (bytes after it), letter, sub-command, arguments.
inline Bytes Frame(char letter, uint8_t sub, std::initializer_list<uint8_t> args = {}) {
    Bytes frame{0, static_cast<uint8_t>(letter), sub};
    frame.insert(frame.end(), args.begin(), args.end());
    frame[0] = static_cast<uint8_t>(frame.size() - 1);
    return frame;
}

inline Bytes WithData(Bytes frame, const Bytes& data) {
    frame.insert(frame.end(), data.begin(), data.end());
    frame[0] = static_cast<uint8_t>(frame.size() - 1);
    return frame;
}

inline uint8_t Lo(unsigned v) { return static_cast<uint8_t>(v & 0xFF); }
inline uint8_t Hi(unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }
inline uint8_t B(unsigned v, int i) { return static_cast<uint8_t>((v >> (8 * i)) & 0xFF); }

// The 22-byte header; `to` empty means "not addressed" (byte 10 = 0xFF, FF..FF).
inline Bytes Header(uint8_t type, const Mac* to = nullptr, uint32_t code = 0) {
    Bytes h{22, 0, 2};
    h.insert(h.end(), kPcMac.begin(), kPcMac.end());
    h.push_back(4);
    h.push_back(to ? 0x00 : 0xFF);
    if (to)
        h.insert(h.end(), to->begin(), to->end());
    else
        h.insert(h.end(), 6, 0xFF);
    h.push_back(type);
    for (int i = 0; i < 4; ++i) h.push_back(B(code, i));
    return h;
}

inline Bytes Datagram(uint8_t type, const Bytes& payload, const Mac* to = nullptr, uint32_t code = 0) {
    Bytes d = Header(type, to, code);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// A command frame in a type-10 datagram: header addressed to the unit, reserved byte, frame.
inline Bytes CommandDatagram(const Mac& to, const Bytes& frame, uint32_t code = 0) {
    Bytes payload{0};
    payload.insert(payload.end(), frame.begin(), frame.end());
    return Datagram(kPacketCommand, payload, &to, code);
}

inline uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
inline uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(Get16(b, at)) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

inline std::string TextFrom(const Bytes& b, size_t at) {
    return at < b.size() ? std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.end()) : std::string();
}

}  // namespace zbrv::sim::testing
