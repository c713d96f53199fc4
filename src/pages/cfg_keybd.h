// The keyboard pages of the timer units: the function of each key, the beeper, what the
// keyboard may change, the keys' second functions, and the names and letters of the timers.
#pragma once
#include "pages/grouped_page.h"

namespace zbrv {

#define ZBRV_KEYBOARD_PAGE(name)                  \
    class name final : public CGroupedPage {      \
    public:                                       \
        explicit name(QWidget* parent = nullptr); \
    };

ZBRV_KEYBOARD_PAGE(CCfgKeybd)       // "Keyboard": key functions, beeper, access rights, illumination
ZBRV_KEYBOARD_PAGE(CCfgKeybdShift)  // "Shifted Keys": second functions, digit keys
ZBRV_KEYBOARD_PAGE(CCfgName)        // "Timer Names": names and letters
#undef ZBRV_KEYBOARD_PAGE

}  // namespace zbrv
