// A unit's "setup": configuration fields named by their catalogue path, turned into the
// bytes an emulated unit holds before it starts.
#pragma once
#include <string>
#include <string_view>

#include "sim/unit.h"

namespace zbrv::sim {

// Resolves one setup entry: `path` a field of the catalogue ("m_System.timeSource",
// "m_Option.kind", "m_Head.mask[2].l") or a section's size ("m_Option.size"), `value` as the
// command line's `set` takes it (number, text, dotted address, hexadecimal bytes). On
// failure `error` names the path and says why.
[[nodiscard]] bool ResolveSetupWrite(std::string_view path, std::string_view value, SetupWrite& write,
                                     std::string& error);

// Simulated units start from the program's default record, which offers no function; a
// unit in the field reports the functions of its firmware. Adds all-ones function masks
// (m_Head.mask[1].l and mask[2].l) to the unit's setup where it does not set them itself.
void OfferEveryFunction(UnitSpec& unit);

}  // namespace zbrv::sim
