// Fuzzes the Intel HEX loader in its FLASH1 window: one load, or a load followed by a
// second load of the same text with or without merging (the conflict paths).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "firmware/hex_loader.h"

namespace {

// One image for every run: the loader writes only between the lowest and the highest
// address it reports, so refilling that span makes the image new again.
zbrv::HexImage& FreshImage() {
    static const std::unique_ptr<zbrv::HexImage> image = zbrv::HexImage::Create(0x100000);
    if (!image->Empty()) std::fill(&image->At(image->lowest), &image->At(image->highest) + 1, uint8_t{0xFF});
    image->lowest = 0xFFFFFFFF;
    image->highest = 0;
    image->skipped = false;
    return *image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    zbrv::HexImage& image = FreshImage();
    std::string error;
    bool loaded = zbrv::LoadHexText(text, "fuzz.hex", image, {}, error);
    if (loaded && (data[0] & 2) != 0) {
        const bool merge = (data[0] & 1) != 0;
        loaded = zbrv::LoadHexText(text, "fuzz.hex", image, {merge, 0x106010}, error);
    }
    if (!image.Empty() && (!image.InWindow(image.lowest) || !image.InWindow(image.highest))) __builtin_trap();
    return 0;
}
