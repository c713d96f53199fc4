// The 'G' commands (HID only): profiles, test routine, clock, GPI, update indication,
// function keys and the screenshot stream. Over Ethernet the device uses the control and
// profile requests of record_transfer.h instead; the others are refused there.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/command_protocol.h"

namespace zbrv {

[[nodiscard]] bool StoreProfile(HidProtocol& protocol, uint8_t profile);
[[nodiscard]] bool LoadProfile(HidProtocol& protocol, uint8_t profile);
[[nodiscard]] bool DoTestroutine(HidProtocol& protocol, uint8_t test);
[[nodiscard]] bool DoSetUtc(HidProtocol& protocol, uint8_t day, uint8_t month, uint16_t year, uint8_t hour,
                            uint8_t minute, uint8_t second);
[[nodiscard]] bool DoGpiTrigger(HidProtocol& protocol, uint8_t input);
[[nodiscard]] bool UpdateIndication(HidProtocol& protocol, uint8_t on);
[[nodiscard]] bool DoFunctionKey(HidProtocol& protocol, uint16_t key);
// Told the picture received so far after each chunk (the stream can take seconds).
using ScreenshotProgress = std::function<void(std::span<const uint8_t> received)>;
// Collects the picture that follows 'G' 34, chunk by chunk, until a chunk of length 0.
[[nodiscard]] bool DoScreenshot(HidProtocol& protocol, std::vector<uint8_t>& picture,
                                const ScreenshotProgress& progress = {});

}  // namespace zbrv
