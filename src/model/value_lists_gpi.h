// The function lists of the GPI and keyboard pages: which function each one-byte code stands
// for, chosen by the unit's time source and by how many displays it can switch. The unit
// reads a code by its own time source, so the same code carries different names in different
// lists; headings store 0 like "No Operation".
#pragma once
#include "model/code_table.h"

namespace zbrv::lists {

// Codes from this one on drive an output; only they use a GPI's time.
inline constexpr int kFirstOutputFunction = 233;

// The GPI functions of CCfgGpi for a time source and a display class (0 to 3).
CodeList GpiFunctionList(int timeSource, int displayClass);
// The keys of the keyboard pages and the inputs of the timer units' GPIs; `withShift` adds
// "Shift" (the keys of a full keyboard).
CodeList KeyFunctionList(bool twoDisplays, bool withShift);
// Whether a product's keys and GPI inputs offer two displays' modes.
bool KeysForTwoDisplays(int product);
// The beeper's output functions, also the outputs of the timer units' GPIs.
CodeList BeeperOutputList(int timeSource, bool twoDisplays);
// The one list of all four GPIs of CCfgGpi4Hxr: the keys as inputs, the beeper's outputs.
CodeList Gpi4HxrList(int timeSource, bool twoDisplays);
// The outputs a weekly schedule can switch (CCfgOpt2).
CodeList TimeSwitchOutputList(int timeSource, bool twoDisplays);
// The GPI functions of the analog clocks.
CodeList GpiHandsList(int timeSource);

extern const CodeTable kGpiSelector;     // "GPI 1" ... "GPI 4" as the index 0 ... 3
extern const CodeTable kExceptionPages;  // the first exception day in view: 0 or 8

}  // namespace zbrv::lists
