// Flash update files (.tcf): byte layout, checksum, validation and composition. Every
// function here works on bytes in memory; opening and writing files is the caller's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/zeroed_pages.h"

namespace zbrv {

inline constexpr const char* kTcfExtension = "tcf";
inline constexpr uint32_t kTcfHeaderSize = 0x100;
inline constexpr uint32_t kTcfBlockHeadSize = 16;
inline constexpr uint32_t kTcfMaxImageSize = 0x3FFF0;
inline constexpr uint32_t kTcfFlash1HeadOffset = 0x100;
inline constexpr uint32_t kTcfFlash2HeadOffset = 0x40100;
inline constexpr uint32_t kTcfFileImageSize = 0x80100;
// Device type codes run from 0 to 97.
inline constexpr int kTcfDeviceTypeCount = 98;

// Header field offsets.
namespace tcf {
inline constexpr size_t kMagic = 0x000;
inline constexpr size_t kIntro = 0x004;
inline constexpr size_t kIntroSize = 20;
inline constexpr size_t kDeviceType = 0x018;
inline constexpr size_t kAppStart = 0x01C;
inline constexpr size_t kOptions = 0x020;
inline constexpr size_t kOptionsSize = 16;
inline constexpr size_t kSecondaryStart = 0x030;
inline constexpr size_t kSecondarySize = 0x034;
inline constexpr size_t kSecondaryOffset = 0x038;
inline constexpr size_t kSecondaryStartPlus4 = 0x03C;
inline constexpr size_t kSecondaryChecksum = 0x040;
inline constexpr size_t kFlash2Start = 0x044;
inline constexpr size_t kFlash2HeadOffset = 0x048;
inline constexpr size_t kApplicationSize = 0x04C;
inline constexpr size_t kApplicationOffset = 0x050;
inline constexpr size_t kApplicationChecksum = 0x054;
inline constexpr size_t kApplicationName = 0x058;
inline constexpr size_t kApplicationNameSize = 16;
inline constexpr size_t kAltDeviceType = 0x068;
inline constexpr size_t kHeaderChecksum = 0x0FC;
static_assert(kIntro + kIntroSize == kDeviceType);
static_assert(kOptions + kOptionsSize == kSecondaryStart);
static_assert(kApplicationName + kApplicationNameSize == kAltDeviceType);
static_assert(kHeaderChecksum + 4 == kTcfHeaderSize);

inline constexpr char kMagicText[] = "ZBRV";
inline constexpr char kIntroText[] = " Flash Update File\x1A";
static_assert(sizeof(kIntroText) <= kIntroSize);

// XOR masks applied to the stored header checksum.
inline constexpr uint32_t kOptionsChecksumXor = 0x4F;
inline constexpr uint32_t kFlash2ChecksumXor = 0x35;
}  // namespace tcf

// Block kinds of a block head.
enum class TcfBlockKind : uint8_t {
    None = 0,
    Flash1Only = 1,
    Flash1WithFlash2 = 2,
    Flash2 = 3,
    UsbBootLoader = 4,
};

// The file checksum: reflected CRC-32 (0xEDB88320), initial 0xFFFFFFFF, no final
// inversion. "abc" gives 0xCADBBE3D; zero bytes give 0xFFFFFFFF.
uint32_t TcfChecksum(std::span<const uint8_t> data);
bool TcfChecksumMatches(std::span<const uint8_t> data, uint32_t stored);

// The 16-byte head in front of every image programmed into main flash.
struct TTcfBlockHead {
    uint32_t checksum = 0;
    uint32_t size = 0;
    uint32_t address = 0;
    uint8_t kind = 0;
    uint8_t deviceType = 0;
    uint16_t version = 0;

    static TTcfBlockHead Decode(std::span<const uint8_t, kTcfBlockHeadSize> bytes);
    void Encode(std::span<uint8_t, kTcfBlockHeadSize> bytes) const;
    bool operator==(const TTcfBlockHead&) const = default;
};

// The decoded 256-byte header.
struct TcfHeader {
    uint8_t deviceType = 0;
    uint32_t appStart = 0;
    std::string options;
    uint32_t secondaryStart = 0;
    uint32_t secondarySize = 0;
    uint32_t secondaryOffset = 0;
    uint32_t secondaryChecksum = 0;
    uint32_t flash2Start = 0;
    uint32_t flash2HeadOffset = 0;
    uint32_t applicationSize = 0;
    uint32_t applicationOffset = 0;
    uint32_t applicationChecksum = 0;
    std::string applicationName;
    uint8_t altDeviceType = 0;
    uint32_t checksum = 0;

    // The alternative type when it is 1 to 97.
    std::optional<uint8_t> AlternativeType() const;
    bool HasFlash2() const { return flash2Start != 0 && flash2HeadOffset != 0; }

    static TcfHeader Decode(std::span<const uint8_t, kTcfHeaderSize> bytes);
};

// True when the option text reads as "OPT" followed by a decimal number.
bool TcfOptionsAreNumbered(const std::string& options);

// Answers whether the device type catalogue has a (non-empty) entry for a code below 98.
using DeviceTypeKnownFn = std::function<bool(uint8_t type)>;

// Checks the header of a file whose first bytes are given (the whole file may be given):
// magic, intro, checksum with its option and FLASH2 variants, device type. nullptr for
// `typeKnown` treats every code below 98 as known. On failure the reader's message is in
// `error` and nothing is returned.
std::optional<TcfHeader> ValidateTcfHeader(std::span<const uint8_t> fileBytes, const DeviceTypeKnownFn& typeKnown,
                                           std::string& error);

// The in-memory file image: header, FLASH1 slot (head at 0x100, data at 0x110) and FLASH2
// slot (head at 0x40100, data at 0x40110), zero-filled.
class TTcfFile {
public:
    using Image = std::span<uint8_t, kTcfFileImageSize>;
    using ConstImage = std::span<const uint8_t, kTcfFileImageSize>;
    using HeadBytes = std::span<const uint8_t, kTcfBlockHeadSize>;

    // Nullptr when the memory cannot be had.
    static std::unique_ptr<TTcfFile> Create();

    Image Bytes() { return Image(bytes_.data(), kTcfFileImageSize); }
    ConstImage Bytes() const { return ConstImage(bytes_.data(), kTcfFileImageSize); }
    HeadBytes Flash1HeadBytes() const { return Bytes().subspan<kTcfFlash1HeadOffset, kTcfBlockHeadSize>(); }
    HeadBytes Flash2HeadBytes() const { return Bytes().subspan<kTcfFlash2HeadOffset, kTcfBlockHeadSize>(); }
    TTcfBlockHead Flash1Head() const { return TTcfBlockHead::Decode(Flash1HeadBytes()); }
    TTcfBlockHead Flash2Head() const { return TTcfBlockHead::Decode(Flash2HeadBytes()); }
    // Head plus room for the largest image.
    std::span<const uint8_t> Flash1Slot() const;
    std::span<const uint8_t> Flash2Slot() const;
    // The image data as far as the head's size says (clamped to the slot).
    std::span<const uint8_t> Flash1Data() const;
    std::span<const uint8_t> Flash2Data() const;

private:
    TTcfFile() = default;
    // Zeroed pages from the system: an update pays only for the parts of the image its file
    // fills.
    platform::ZeroedPages bytes_;
};

// Reading the blocks of a validated file, from the whole file's bytes. Each returns false
// with the reader's message in `error`.
//
// FLASH1 head (and, when its size is not 0, FLASH1 data and the FLASH2 block the header
// announces) into the image; the FLASH2 head slot is cleared when there is none.
[[nodiscard]] bool ReadTcfFlash1Head(std::span<const uint8_t> fileBytes, TTcfFile& image, std::string& error);
[[nodiscard]] bool ReadTcfFlashBlocks(std::span<const uint8_t> fileBytes, const TcfHeader& header, TTcfFile& image,
                                      std::string& error);
[[nodiscard]] bool ReadTcfSecondary(std::span<const uint8_t> fileBytes, const TcfHeader& header,
                                    std::vector<uint8_t>& data, std::string& error);
[[nodiscard]] bool ReadTcfApplication(std::span<const uint8_t> fileBytes, const TcfHeader& header,
                                      std::vector<uint8_t>& data, std::string& error);

// What a flash update file carries; ComposeTcf lays it out with heads and checksums.
struct TcfContents {
    uint8_t deviceType = 0;
    uint8_t altDeviceType = 0;
    uint16_t version = 0;
    std::string options;  // stored as given (callers upper-case it), at most 15 characters

    // FLASH1: empty data means no FLASH1 image (the head stays all zero).
    uint32_t appStart = 0;
    std::vector<uint8_t> flash1;
    uint32_t usbBootLoaderAddress = 0;

    uint32_t flash2Start = 0;
    std::vector<uint8_t> flash2;  // empty: none

    uint32_t secondaryStart = 0;
    std::vector<uint8_t> secondary;  // empty: none

    std::string applicationName;  // cut to 15 characters
    std::vector<uint8_t> application;
};

// The whole file. Images larger than 0x3FFF0 bytes are the caller's error (they are
// written as given).
std::vector<uint8_t> ComposeTcf(const TcfContents& contents);

}  // namespace zbrv
