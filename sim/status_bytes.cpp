// Status values that change while a unit runs, set from outside (tests and demos): the
// display-update fields after a firmware update are one of them.
#include <algorithm>
#include <mutex>

#include "sim/layouts.h"
#include "sim/unit_impl.h"

namespace zbrv::sim {

void Unit::SetStatusBytes(size_t entry, size_t offset, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(impl_->mutex);
    std::vector<uint8_t>& status = impl_->status;
    const uint16_t address = SectionAddressIn(status, RecordKind::Status, entry);
    if (address == 0 || address >= status.size())
        return;
    const size_t sectionSize = std::min<size_t>(status[address], status.size() - address);
    for (size_t i = 0; i < bytes.size() && offset + i < sectionSize; ++i)
        status[address + offset + i] = bytes[i];
}

}  // namespace zbrv::sim
