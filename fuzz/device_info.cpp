// Fuzzes the reading of unit info answers: header copy, text, unscrambling, lookups.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbrv::DeviceInfo info;
    info.ParseAnswer(data, size);
    // The lookups run after whatever the answer held was parsed, so keys that are missing or
    // malformed are read as well as present ones.
    for (const char* key : {"PRODUCT", "MODE", "GROUP", "FIRMWARE", "IP", "SYSNAME", "TIMER1"}) (void)info.Info(key);
    (void)info.MacText();
    (void)info.AddressText();
    (void)info.FirmwareVersion();
    (void)info.GroupList();
    // A default-built unit is the other side of both comparisons, so they also meet an empty
    // record.
    zbrv::DeviceInfo other;
    (void)info.SameUnit(other);
    (void)info.Less(other);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string scrambled = zbrv::Scramble(text);
    // Scrambling must keep the length. The round trip is only required to give the text back when
    // it has at least two bytes.
    if (scrambled.size() != text.size()) __builtin_trap();
    if (text.size() >= 2 && zbrv::Unscramble(scrambled) != text) __builtin_trap();
    (void)zbrv::Unscramble(text);
    (void)zbrv::PasswordCode(text);
    return 0;
}
