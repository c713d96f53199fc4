// The LTC generator page (CCfgLtcg) and the time-code analyzer's pages: its generator and
// reader (CCfgAnalyzer) and its keys, remote function keys and screenshot (CCfgKeybdWva).
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "pages/declared_page.h"

namespace zbrv {

#define ZBRV_GENERATOR_PAGE(name)                 \
    class name final : public CDeclaredPage {     \
    public:                                       \
        explicit name(QWidget* parent = nullptr); \
    };

ZBRV_GENERATOR_PAGE(CCfgLtcg)      // "Output": the two LTC outputs
ZBRV_GENERATOR_PAGE(CCfgAnalyzer)  // "LTC": the analyzer's generator and reader
ZBRV_GENERATOR_PAGE(CCfgKeybdWva)  // "Keys": key functions, remote keys, screenshot
#undef ZBRV_GENERATOR_PAGE

// The size a picture announces in its header (a BMP's file size), once enough of it came.
std::optional<uint32_t> AnnouncedPictureSize(std::span<const uint8_t> received);

}  // namespace zbrv
