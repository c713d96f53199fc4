// The Ethernet link's own requests: control requests, profiles, whole configuration and
// status records mapped onto the program's images, and parameter writes by record offset.
// The default records belong to the data model; callers pass them in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_info.h"
#include "link/udp_channel.h"

namespace zbrv {

// Control request codes (byte 22 of a kPacketControl request).
inline constexpr uint8_t kControlReboot = 1;
inline constexpr uint8_t kControlTestRoutine = 2;
inline constexpr uint8_t kControlVersion = 3;
inline constexpr uint8_t kControlGpiTrigger = 4;
inline constexpr uint8_t kControlStartBootLoader = 6;
inline constexpr uint8_t kControlUpdateIndication = 7;
inline constexpr uint8_t kControlBeforeConnect = 9;
inline constexpr uint8_t kControlReadWrite = 10;

// The largest record a unit can send in one answer.
inline constexpr size_t kMaxRawRecord = kDatagramBufferSize - kPayloadDataAt;

enum class RecordReadResult { Failed, SizeMismatch, Complete };

// Pure mapping of a record-read answer (the whole datagram) onto a copy of the default
// configuration record. On Complete, `image` holds the mapped record and `raw` the unit's
// record; on any other result both are untouched and `error` says why.
RecordReadResult MapRecordAnswer(const uint8_t* datagram, size_t length, std::span<const uint8_t> defaultRecord,
                                 std::vector<uint8_t>& image, std::vector<uint8_t>& raw, std::string& error);
// Pure mapping of a status answer onto a copy of the default status record. Returns false
// with `error` on a short or inconsistent answer; `mapped` is false (and `image` untouched)
// when the answer carries no record.
bool MapStatusAnswer(const uint8_t* datagram, size_t length, std::span<const uint8_t> defaultStatus,
                     std::vector<uint8_t>& image, bool& mapped, std::string& error);
// A Setup image offset as the unit's own record address (through the entry of the
// section it lies in); unchanged when no section holds it.
uint16_t TranslateOffset(const DeviceInfo& info, uint16_t imageOffset);

// Attempts of a request that may safely arrive more than once (record and status reads,
// parameter writes, profile requests, questions). A unit on a poor LAN loses one exchange
// in two at worst; six attempts still bring more than 98 of 100 such requests through.
inline constexpr unsigned kRepeatedAttempts = 6;
// Attempts of a control request unless the caller knows it may arrive more often.
inline constexpr unsigned kControlAttempts = 2;

// Each returns false with the text in channel.Error().
[[nodiscard]] bool ControlRequest(UdpChannel& channel, const DeviceInfo& info, uint8_t code, const uint8_t* payload,
                                  size_t payloadLength, uint32_t* result = nullptr,
                                  unsigned attempts = kControlAttempts);
// Sends a control request and does not wait for an answer.
[[nodiscard]] bool SendControlRequest(UdpChannel& channel, const DeviceInfo& info, uint8_t code, const uint8_t* payload,
                                      size_t payloadLength);
// Asks the unit for its info packet again and updates the record's header and text; the
// addresses, flags and images stay.
[[nodiscard]] bool RefreshInfo(UdpChannel& channel, DeviceInfo& info);
[[nodiscard]] bool ProfileRequest(UdpChannel& channel, const DeviceInfo& info, uint8_t code, uint8_t profile);

// One record read with `selector` (0 = current configuration, s + 1 = stored configuration
// s). On Complete `destination` receives the image; selector 0 also keeps the raw record in
// `info`.
RecordReadResult ReadRecord(UdpChannel& channel, DeviceInfo& info, std::span<const uint8_t> defaultRecord,
                            std::span<uint8_t> destination, uint8_t selector);
// Record read into info.setupImage, then copied to `setupImage`. A size mismatch fails and
// leaves both images as they were.
[[nodiscard]] bool ReadWholeRecord(UdpChannel& channel, DeviceInfo& info, std::span<const uint8_t> defaultRecord,
                                   std::span<uint8_t> setupImage);
// Status read into info.statusImage, then copied to `statusImage` (untouched when the unit
// sends no record).
[[nodiscard]] bool ReadWholeStatus(UdpChannel& channel, DeviceInfo& info, std::span<const uint8_t> defaultStatus,
                                   std::span<uint8_t> statusImage);

// One parameter write at a Setup image offset (translated before sending); runs longer
// than 255 bytes go as several items of the same datagram.
[[nodiscard]] bool WriteParameter(UdpChannel& channel, const DeviceInfo& info, uint16_t recordOffset, size_t length,
                                  const uint8_t* data);
// Bytes start..end-1 of `src` at address + start; start == end sends nothing.
[[nodiscard]] bool WriteRange(UdpChannel& channel, const DeviceInfo& info, const uint8_t* src, uint16_t address,
                              size_t end, size_t start);
// The field write of a configuration page over Ethernet: `size` low bytes of `value`.
[[nodiscard]] bool SetParameter(UdpChannel& channel, const DeviceInfo& info, uint32_t value, int size,
                                uint16_t fieldOffset);
// Bytes start..end-1 from the unit's current record at the translated address + start.
[[nodiscard]] bool GetRange(UdpChannel& channel, const DeviceInfo& info, uint8_t* dst, uint16_t address, size_t end,
                            size_t start);

}  // namespace zbrv
