// The GPI pages: the function of each of the four contacts, their polarity and output
// times, as fits the unit (displays, timer units, analog clocks), and the weekly schedule of
// the time-switch option board.
#pragma once
#include "pages/grouped_page.h"

namespace zbrv {

#define ZBRV_GPI_PAGE(name)                       \
    class name final : public CGroupedPage {      \
    public:                                       \
        explicit name(QWidget* parent = nullptr); \
    };

ZBRV_GPI_PAGE(CCfgGpi)       // "GPI": functions by time source and display class, "GPI In: Mode"
ZBRV_GPI_PAGE(CCfgGpiHxr)    // timer units: GPI 1 and 2 inputs, GPI 3 and 4 outputs
ZBRV_GPI_PAGE(CCfgGpi4Hxr)   // timer units with four GPIs of one list
ZBRV_GPI_PAGE(CCfgGpiHands)  // analog clocks
#undef ZBRV_GPI_PAGE

// "GPI" of option board kind 2: one GPI at a time with its weekly schedule and exception days.
class CCfgOpt2 final : public CGroupedPage {
public:
    explicit CCfgOpt2(QWidget* parent = nullptr);
};

}  // namespace zbrv
