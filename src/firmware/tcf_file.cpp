// Flash update file layout, checksum, header validation, block reading and composition.
#include "firmware/tcf_file.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "model/record_bytes.h"

namespace zbrv {

namespace {

std::string FixedText(std::span<const uint8_t> field) {
    auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

void PutFixedText(std::span<uint8_t> field, const std::string& text) {
    // At most field size minus one bytes are copied and no terminator is written; the ending zero
    // comes from ComposeTcf's zero-filled output. A 20-character name in a 16-byte field keeps its
    // first 15.
    const size_t n = std::min(text.size(), field.size() - 1);
    std::memcpy(field.data(), text.data(), n);
}

// Covers every header byte in front of the checksum field, so the checksum never feeds into its
// own value.
uint32_t HeaderChecksumOf(std::span<const uint8_t> header) { return TcfChecksum(header.first(tcf::kHeaderChecksum)); }

// Copies what the file holds from `offset` on into `dst`, zero-filling the rest; returns
// the number of bytes the file had there.
size_t ReadAt(std::span<const uint8_t> fileBytes, size_t offset, std::span<uint8_t> dst) {
    // Example: a 100-byte file, offset 90 and a 16-byte dst copy 10 bytes, zero the last 6 and
    // return 10. An offset at or past the end returns 0 with dst all zero.
    const size_t n = offset < fileBytes.size() ? std::min(dst.size(), fileBytes.size() - offset) : 0;
    if (n > 0) std::memcpy(dst.data(), fileBytes.data() + offset, n);
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(n), dst.end(), uint8_t{0});
    return n;
}

struct BlockTexts {
    const char* noHead;
    const char* tooLarge;
    const char* noData;
    const char* badChecksum;
};

constexpr BlockTexts kFlash1Texts{"Can't read FLASH1 update header", "Size of FLASH1 image in file doesn't fit",
                                  "Can't read FLASH1 update data", "Checksum is wrong in FLASH1 update data"};
constexpr BlockTexts kFlash2Texts{"Can't read FLASH2 update header", "Size of FLASH2 image in file doesn't fit",
                                  "Can't read FLASH2 update data", "Checksum is wrong in FLASH2 update data"};

// Reads one head (at `offset`) into `slot`; the head's data follows it in the file.
bool ReadHead(std::span<const uint8_t> fileBytes, size_t offset, std::span<uint8_t> slot, const BlockTexts& texts,
              std::string& error) {
    // Only a head with no bytes at all fails; a head cut short by the end of the file is
    // zero-padded and accepted.
    if (ReadAt(fileBytes, offset, slot.first(kTcfBlockHeadSize)) == 0) {
        error = texts.noHead;
        return false;
    }
    return true;
}

bool ReadData(std::span<const uint8_t> fileBytes, size_t offset, std::span<uint8_t> slot, const BlockTexts& texts,
              std::string& error) {
    // The head is decoded from the slot, so ReadHead (for FLASH1, through ReadTcfFlash1Head) must
    // have filled it first.
    const TTcfBlockHead head = TTcfBlockHead::Decode(slot.first<kTcfBlockHeadSize>());
    // This is checked before taking the subspan, so a corrupt size never reaches past the slot's
    // kTcfMaxImageSize data bytes.
    if (head.size > kTcfMaxImageSize) {
        error = texts.tooLarge;
        return false;
    }
    std::span<uint8_t> data = slot.subspan(kTcfBlockHeadSize, head.size);
    // A size of 0 reads nothing, and partial data is zero-padded before the checksum test. An
    // empty block passes only if its stored checksum is 0xFFFFFFFF, which is TcfChecksum of no
    // bytes.
    if (head.size != 0 && ReadAt(fileBytes, offset + kTcfBlockHeadSize, data) == 0) {
        error = texts.noData;
        return false;
    }
    if (!TcfChecksumMatches(data, head.checksum)) {
        error = texts.badChecksum;
        return false;
    }
    return true;
}

// Seeks to `offset` and takes exactly `size` bytes.
enum class ExactRead { Ok, BadOffset, Short };

ExactRead ReadExact(std::span<const uint8_t> fileBytes, uint32_t offset, uint32_t size, std::vector<uint8_t>& data) {
    // An offset equal to the file size is allowed and succeeds when size is 0. Testing the offset
    // first keeps the subtraction below from wrapping.
    if (offset > fileBytes.size()) return ExactRead::BadOffset;
    if (fileBytes.size() - offset < size) return ExactRead::Short;
    data.assign(fileBytes.begin() + offset, fileBytes.begin() + offset + size);
    return ExactRead::Ok;
}

}  // namespace

uint32_t TcfChecksum(std::span<const uint8_t> data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; feed large buffers in pieces.
    size_t done = 0;
    while (done < data.size()) {
        const size_t n = std::min<size_t>(data.size() - done, 1u << 30);
        crc = crc32(crc, data.data() + done, static_cast<uInt>(n));
        done += n;
    }
    // The result is the bitwise complement of the standard CRC-32; for no bytes, crc32 gives 0 and
    // the result is 0xFFFFFFFF.
    return ~static_cast<uint32_t>(crc);
}

bool TcfChecksumMatches(std::span<const uint8_t> data, uint32_t stored) { return TcfChecksum(data) == stored; }

TTcfBlockHead TTcfBlockHead::Decode(std::span<const uint8_t, kTcfBlockHeadSize> b) {
    TTcfBlockHead h;
    // The layout is little-endian: checksum in bytes 0-3, size 4-7, address 8-11, kind 12, device
    // type 13, version 14-15. Encode writes the same positions.
    h.checksum = le::Get32(&b[0]);
    h.size = le::Get32(&b[4]);
    h.address = le::Get32(&b[8]);
    h.kind = b[12];
    h.deviceType = b[13];
    h.version = le::Get16(&b[14]);
    return h;
}

void TTcfBlockHead::Encode(std::span<uint8_t, kTcfBlockHeadSize> b) const {
    le::Put32(&b[0], checksum);
    le::Put32(&b[4], size);
    le::Put32(&b[8], address);
    b[12] = kind;
    b[13] = deviceType;
    le::Put16(&b[14], version);
}

std::optional<uint8_t> TcfHeader::AlternativeType() const {
    // 0, and any value of kTcfDeviceTypeCount or more, mean there is no alternative type.
    if (altDeviceType >= 1 && altDeviceType < kTcfDeviceTypeCount) return altDeviceType;
    return std::nullopt;
}

TcfHeader TcfHeader::Decode(std::span<const uint8_t, kTcfHeaderSize> b) {
    TcfHeader h;
    h.deviceType = b[tcf::kDeviceType];
    h.appStart = le::Get32(&b[tcf::kAppStart]);
    h.options = FixedText(b.subspan(tcf::kOptions, tcf::kOptionsSize));
    h.secondaryStart = le::Get32(&b[tcf::kSecondaryStart]);
    h.secondarySize = le::Get32(&b[tcf::kSecondarySize]);
    h.secondaryOffset = le::Get32(&b[tcf::kSecondaryOffset]);
    h.secondaryChecksum = le::Get32(&b[tcf::kSecondaryChecksum]);
    h.flash2Start = le::Get32(&b[tcf::kFlash2Start]);
    h.flash2HeadOffset = le::Get32(&b[tcf::kFlash2HeadOffset]);
    h.applicationSize = le::Get32(&b[tcf::kApplicationSize]);
    h.applicationOffset = le::Get32(&b[tcf::kApplicationOffset]);
    h.applicationChecksum = le::Get32(&b[tcf::kApplicationChecksum]);
    h.applicationName = FixedText(b.subspan(tcf::kApplicationName, tcf::kApplicationNameSize));
    h.altDeviceType = b[tcf::kAltDeviceType];
    // checksum is the raw stored value here; ValidateTcfHeader replaces it with the value left
    // after removing any mask.
    h.checksum = le::Get32(&b[tcf::kHeaderChecksum]);
    return h;
}

bool TcfOptionsAreNumbered(const std::string& options) {
    // The same test as a scan with "OPT%d" that converts one number.
    if (options.rfind("OPT", 0) != 0) return false;
    size_t i = 3;
    while (i < options.size() && std::isspace(static_cast<unsigned char>(options[i]))) ++i;
    if (i < options.size() && (options[i] == '+' || options[i] == '-')) ++i;
    return i < options.size() && std::isdigit(static_cast<unsigned char>(options[i]));
}

std::optional<TcfHeader> ValidateTcfHeader(std::span<const uint8_t> fileBytes, const DeviceTypeKnownFn& typeKnown,
                                           std::string& error) {
    if (fileBytes.empty()) {
        error = "Can't read flash update file header";
        return std::nullopt;
    }
    // A short file reads as a header padded with zeros.
    uint8_t raw[kTcfHeaderSize] = {};
    std::memcpy(raw, fileBytes.data(), std::min<size_t>(fileBytes.size(), kTcfHeaderSize));
    const std::span<const uint8_t, kTcfHeaderSize> header(raw);

    // The checks run in a fixed order, so a file that fails several reports only the first: magic,
    // intro, checksum, device type range, then typeKnown.
    if (std::memcmp(raw + tcf::kMagic, tcf::kMagicText, 4) != 0) {
        error = "This is no valid ZB/RV flash update file!\n\n(Magic word is unknown in flash update file header)";
        return std::nullopt;
    }
    if (std::memcmp(raw + tcf::kIntro, tcf::kIntroText, sizeof(tcf::kIntroText)) != 0) {
        error = "Intro is wrong in flash update file header";
        return std::nullopt;
    }
    TcfHeader h = TcfHeader::Decode(header);
    const uint32_t computed = HeaderChecksumOf(header);
    uint32_t stored = h.checksum;
    bool ok = computed == stored;
    // ComposeTcf may XOR two masks into the stored value: the options mask when options read as
    // OPT<number>, and the FLASH2 mask. The tries are as stored, without the options mask, then
    // also without the FLASH2 mask (alone when options are not numbered).
    if (!ok && TcfOptionsAreNumbered(h.options)) {
        stored ^= tcf::kOptionsChecksumXor;
        ok = computed == stored;
    }
    if (!ok) {
        stored ^= tcf::kFlash2ChecksumXor;
        ok = computed == stored;
    }
    if (!ok) {
        error = "Checksum is wrong in flash update file header";
        return std::nullopt;
    }
    // After a match, stored equals the computed checksum, so callers see the unmasked value.
    h.checksum = stored;
    if (h.deviceType >= kTcfDeviceTypeCount) {
        error = "Device type field is wrong in flash update file header";
        return std::nullopt;
    }
    // An empty typeKnown skips the known-type test, leaving only the range test.
    if (typeKnown && !typeKnown(h.deviceType)) {
        error = "Device type field is unknown in flash update file header";
        return std::nullopt;
    }
    return h;
}

std::unique_ptr<TTcfFile> TTcfFile::Create() {
    // A failed allocation of the object or of its zeroed image returns null instead of throwing.
    std::unique_ptr<TTcfFile> file(new (std::nothrow) TTcfFile);
    if (!file) return nullptr;
    file->bytes_ = platform::ZeroedPages(kTcfFileImageSize);
    if (!file->bytes_.data()) return nullptr;
    return file;
}

std::span<const uint8_t> TTcfFile::Flash1Slot() const {
    return Bytes().subspan(kTcfFlash1HeadOffset, kTcfBlockHeadSize + kTcfMaxImageSize);
}

std::span<const uint8_t> TTcfFile::Flash2Slot() const {
    return Bytes().subspan(kTcfFlash2HeadOffset, kTcfBlockHeadSize + kTcfMaxImageSize);
}

std::span<const uint8_t> TTcfFile::Flash1Data() const {
    // The head's size is clamped to kTcfMaxImageSize so a corrupt size cannot produce a span past
    // the slot.
    return Bytes().subspan(kTcfFlash1HeadOffset + kTcfBlockHeadSize, std::min(Flash1Head().size, kTcfMaxImageSize));
}

std::span<const uint8_t> TTcfFile::Flash2Data() const {
    return Bytes().subspan(kTcfFlash2HeadOffset + kTcfBlockHeadSize, std::min(Flash2Head().size, kTcfMaxImageSize));
}

bool ReadTcfFlash1Head(std::span<const uint8_t> fileBytes, TTcfFile& image, std::string& error) {
    // This must run before ReadTcfFlashBlocks, which decodes the FLASH1 head from the slot this
    // fills.
    return ReadHead(fileBytes, kTcfFlash1HeadOffset, image.Bytes().subspan(kTcfFlash1HeadOffset), kFlash1Texts, error);
}

bool ReadTcfFlashBlocks(std::span<const uint8_t> fileBytes, const TcfHeader& header, TTcfFile& image,
                        std::string& error) {
    const std::span<uint8_t> slot1 = image.Bytes().subspan(kTcfFlash1HeadOffset, kTcfBlockHeadSize + kTcfMaxImageSize);
    if (!ReadData(fileBytes, kTcfFlash1HeadOffset, slot1, kFlash1Texts, error)) return false;
    const std::span<uint8_t> slot2 = image.Bytes().subspan(kTcfFlash2HeadOffset);
    if (!header.HasFlash2()) {
        // The FLASH2 head bytes are set to zero, so Flash2Head then decodes a size of 0 and
        // Flash2Data is empty.
        std::fill_n(slot2.begin(), kTcfBlockHeadSize, uint8_t{0});
        return true;
    }
    // The FLASH2 block follows the FLASH1 data without a gap.
    const size_t offset = kTcfFlash1HeadOffset + kTcfBlockHeadSize + image.Flash1Head().size;
    return ReadHead(fileBytes, offset, slot2, kFlash2Texts, error) &&
           ReadData(fileBytes, offset, slot2, kFlash2Texts, error);
}

bool ReadTcfSecondary(std::span<const uint8_t> fileBytes, const TcfHeader& header, std::vector<uint8_t>& data,
                      std::string& error) {
    // Unlike the flash blocks, secondary data must be present in full; a short file fails instead
    // of being zero-padded.
    switch (ReadExact(fileBytes, header.secondaryOffset, header.secondarySize, data)) {
        case ExactRead::BadOffset:
            error = "Can't seek to secondary flash update data";
            return false;
        case ExactRead::Short:
            error = "Can't read secondary flash update data";
            return false;
        case ExactRead::Ok:
            break;
    }
    if (!TcfChecksumMatches(data, header.secondaryChecksum)) {
        error = "Checksum is wrong in secondary flash update data";
        return false;
    }
    return true;
}

bool ReadTcfApplication(std::span<const uint8_t> fileBytes, const TcfHeader& header, std::vector<uint8_t>& data,
                        std::string& error) {
    switch (ReadExact(fileBytes, header.applicationOffset, header.applicationSize, data)) {
        case ExactRead::BadOffset:
            error = "Application not found in TCF file";
            return false;
        case ExactRead::Short:
            error = "Can't read application from TCF file";
            return false;
        case ExactRead::Ok:
            break;
    }
    return true;
}

std::vector<uint8_t> ComposeTcf(const TcfContents& c) {
    // The order is header, FLASH1 head and data, FLASH2 head and data if present, then secondary
    // and application data, each right after the one before. Room for the FLASH1 head is kept even
    // when flash1 is empty.
    const bool hasFlash2 = !c.flash2.empty();
    const size_t flash2Block = hasFlash2 ? kTcfBlockHeadSize + c.flash2.size() : 0;
    // Example: with 0x1000 bytes of FLASH1, 0x200 of FLASH2 and no secondary, secondaryOffset is
    // kTcfHeaderSize + 2 * kTcfBlockHeadSize + 0x1200, and applicationOffset is the same.
    const size_t secondaryOffset = kTcfHeaderSize + kTcfBlockHeadSize + c.flash1.size() + flash2Block;
    const size_t applicationOffset = secondaryOffset + c.secondary.size();
    // The buffer is zero-filled, so header fields for absent parts stay 0 and fixed texts end with
    // a zero.
    std::vector<uint8_t> out(applicationOffset + c.application.size(), 0);
    uint8_t* h = out.data();

    std::memcpy(h + tcf::kMagic, tcf::kMagicText, 4);
    std::memcpy(h + tcf::kIntro, tcf::kIntroText, sizeof(tcf::kIntroText));
    h[tcf::kDeviceType] = c.deviceType;
    h[tcf::kAltDeviceType] = c.altDeviceType;
    PutFixedText(std::span(h + tcf::kOptions, tcf::kOptionsSize), c.options);

    // Fills in checksum, size, device type and version from the contents, while the caller
    // supplies address and kind. The data follows the head directly.
    auto putBlock = [&](size_t offset, const std::vector<uint8_t>& data, TTcfBlockHead head) {
        head.checksum = TcfChecksum(data);
        head.size = static_cast<uint32_t>(data.size());
        head.deviceType = c.deviceType;
        head.version = c.version;
        head.Encode(std::span<uint8_t, kTcfBlockHeadSize>(h + offset, kTcfBlockHeadSize));
        std::copy(data.begin(), data.end(), out.begin() + static_cast<ptrdiff_t>(offset + kTcfBlockHeadSize));
    };
    if (!c.flash1.empty()) {
        le::Put32(h + tcf::kAppStart, c.appStart);
        TTcfBlockHead head;
        head.address = c.usbBootLoaderAddress;
        head.kind = static_cast<uint8_t>(hasFlash2 ? TcfBlockKind::Flash1WithFlash2 : TcfBlockKind::Flash1Only);
        putBlock(kTcfFlash1HeadOffset, c.flash1, head);
    }
    if (hasFlash2) {
        const size_t offset = kTcfHeaderSize + kTcfBlockHeadSize + c.flash1.size();
        TTcfBlockHead head;
        head.kind = static_cast<uint8_t>(TcfBlockKind::Flash2);
        putBlock(offset, c.flash2, head);
        le::Put32(h + tcf::kFlash2Start, c.flash2Start);
        le::Put32(h + tcf::kFlash2HeadOffset, static_cast<uint32_t>(offset));
    }
    if (!c.secondary.empty()) {
        le::Put32(h + tcf::kSecondaryStart, c.secondaryStart);
        le::Put32(h + tcf::kSecondarySize, static_cast<uint32_t>(c.secondary.size()));
        le::Put32(h + tcf::kSecondaryOffset, static_cast<uint32_t>(secondaryOffset));
        le::Put32(h + tcf::kSecondaryStartPlus4, c.secondaryStart + 4);
        le::Put32(h + tcf::kSecondaryChecksum, TcfChecksum(c.secondary));
        std::copy(c.secondary.begin(), c.secondary.end(), out.begin() + static_cast<ptrdiff_t>(secondaryOffset));
    }
    if (!c.application.empty()) {
        le::Put32(h + tcf::kApplicationSize, static_cast<uint32_t>(c.application.size()));
        le::Put32(h + tcf::kApplicationOffset, static_cast<uint32_t>(applicationOffset));
        le::Put32(h + tcf::kApplicationChecksum, TcfChecksum(c.application));
        PutFixedText(std::span(h + tcf::kApplicationName, tcf::kApplicationNameSize), c.applicationName);
        std::copy(c.application.begin(), c.application.end(), out.begin() + static_cast<ptrdiff_t>(applicationOffset));
    }
    // The header checksum is computed last, once every field in front of it is set, then masked
    // the way ValidateTcfHeader undoes it.
    uint32_t checksum = HeaderChecksumOf(std::span<const uint8_t>(h, kTcfHeaderSize));
    if (TcfOptionsAreNumbered(c.options)) checksum ^= tcf::kOptionsChecksumXor;
    if (hasFlash2) checksum ^= tcf::kFlash2ChecksumXor;
    le::Put32(h + tcf::kHeaderChecksum, checksum);
    return out;
}

}  // namespace zbrv
