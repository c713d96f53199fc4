// Configuration pages that are nothing but declarations: each control maps one to one onto
// a field (or a bit group) of the Setup image.
#pragma once
#include "pages/declared_page.h"

namespace zbrv {

#define ZBRV_PLAIN_PAGE(name)                     \
    class name final : public CDeclaredPage {     \
    public:                                       \
        explicit name(QWidget* parent = nullptr); \
    };

ZBRV_PLAIN_PAGE(CCfgIrigr)       // "IRIG": the IRIG reader's format
ZBRV_PLAIN_PAGE(CCfgLtcr)        // "LTC": the LTC reader's frame rate and user mode
ZBRV_PLAIN_PAGE(CCfgCameraId)    // "Camera ID": option kind 14
ZBRV_PLAIN_PAGE(CCfgOpt3)        // "Modes": option kind 3 or 6, mode switching
ZBRV_PLAIN_PAGE(CCfgDisplayWva)  // "Display": the analyzer's display
ZBRV_PLAIN_PAGE(CCfgSerial)      // "Serial": interface, protocol, framing, time-out
#undef ZBRV_PLAIN_PAGE

}  // namespace zbrv
