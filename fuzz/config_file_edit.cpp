// Configuration files edited without a unit: any record bytes must either map onto the
// image or be refused, and a changed image byte must go back to exactly one record byte or
// be refused with the record untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "model/config_file_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes choose the image byte to change.
    if (size < 2) return 0;
    const std::size_t at = (data[0] | (data[1] << 8)) % zbrv::kSetupImageSize;
    std::vector<uint8_t> record(data + 2, data + size);

    zbrv::SetupImageBytes defaults;
    defaults.fill(0xDD);
    zbrv::SetupImageBytes original{};
    if (!zbrv::MapEditableRecord(record, defaults, original)) return 0;

    zbrv::SetupImageBytes edited = original;
    edited[at] ^= 0xA5;
    const std::vector<uint8_t> before = record;
    if (!zbrv::PutImageChanges(original, edited, record)) {
        if (record != before) std::abort();
        return 0;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < record.size(); ++i) changed += record[i] != before[i];
    if (changed != 1) std::abort();
    // The record's size and offset table stay whatever the edit (its size fields are
    // checked by the mapping below, which finds the same sections).
    const std::size_t tableEnd =
        zbrv::kSetupTableSizeOffset + std::min<std::size_t>(before[zbrv::kSetupTableSizeOffset], zbrv::kSetupTableSize);
    for (std::size_t i = 0; i < tableEnd; ++i)
        if (record[i] != before[i]) std::abort();
    // The record shows the edit when it is mapped again.
    zbrv::SetupImageBytes again{};
    if (!zbrv::MapEditableRecord(record, defaults, again) || again[at] != edited[at]) std::abort();
    return 0;
}
