// Intel HEX and binary images as inputs of the flash update file builder. The HEX loader
// maps one address window into a 256 KiB buffer; its messages are the builder's (German).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zbrv {

inline constexpr uint32_t kHexBufferSize = 0x40000;
inline constexpr uint32_t kHexWindowSize = 0x3FFF0;
inline constexpr uint32_t kHexHeadRoom = 16;
static_assert(kHexHeadRoom + kHexWindowSize == kHexBufferSize);

// One image buffer: 16 bytes of room for a block head, then the window base ..
// base + 0x3FFEF, everything 0xFF before loading.
class HexImage {
public:
    // Nullptr when the memory cannot be had.
    static std::unique_ptr<HexImage> Create(uint32_t base);

    uint32_t Base() const { return base_; }
    bool InWindow(uint32_t address) const { return address >= base_ && address - base_ < kHexWindowSize; }
    // The byte stored for an address of the window.
    uint8_t& At(uint32_t address) { return bytes_[kHexHeadRoom + (address - base_)]; }
    uint8_t At(uint32_t address) const { return bytes_[kHexHeadRoom + (address - base_)]; }
    uint8_t* Buffer() { return bytes_.get(); }
    const uint8_t* Buffer() const { return bytes_.get(); }

    // Lowest and highest address at which a byte was stored (0xFFFFFFFF and 0 before).
    uint32_t lowest = 0xFFFFFFFF;
    uint32_t highest = 0;
    // Set when a data byte fell outside the window.
    bool skipped = false;
    bool Empty() const { return lowest > highest; }

private:
    explicit HexImage(uint32_t base) : base_(base) {}
    uint32_t base_;
    std::unique_ptr<uint8_t[]> bytes_;
};

struct HexLoadOptions {
    // Lets a later file overwrite differing bytes below `protectLimit`.
    bool merge = false;
    uint32_t protectLimit = 0;
};

// Loads HEX text into `image`. `path` names the file in messages. Messages are appended
// to `error`; a line without its colon appends a message but loading goes on. Returns
// false on the first fatal fault. The text is read in place, line by line as a text-mode
// read with an 80-byte line buffer would take it.
[[nodiscard]] bool LoadHexText(std::string_view text, const std::string& path, HexImage& image,
                               const HexLoadOptions& options, std::string& error);
// The whole of a HEX file as text; appends the loader's message when it cannot be opened.
[[nodiscard]] bool ReadHexFile(const std::string& path, std::string& text, std::string& error);
// ReadHexFile, then LoadHexText.
[[nodiscard]] bool LoadHexFile(const std::string& path, HexImage& image, const HexLoadOptions& options,
                               std::string& error);

// The whole of a binary file.
[[nodiscard]] bool LoadBinFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

}  // namespace zbrv
