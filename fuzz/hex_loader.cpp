// Fuzzes the Intel HEX loader in its FLASH1 window, with and without merging.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/hex_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<zbrv::HexImage> image = zbrv::HexImage::Create(0x100000);
    std::string error;
    const bool merge = size > 0 && (data[0] & 1);
    (void)zbrv::LoadHexText(text, "fuzz.hex", *image, {merge, 0x106010}, error);
    if (!image->Empty() && (!image->InWindow(image->lowest) || !image->InWindow(image->highest))) __builtin_trap();
    return 0;
}
