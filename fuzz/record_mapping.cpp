// Fuzzes the mapping of configuration and status answers onto the program's images and
// the offset translation that follows a mapped record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/record_transfer.h"
#include "model/default_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    std::vector<uint8_t> raw;
    std::string error;
    const zbrv::RecordReadResult result =
        zbrv::MapRecordAnswer(data, size, zbrv::DefaultSetupRecord(), image, raw, error);
    if (result == zbrv::RecordReadResult::Complete) {
        if (image.size() != zbrv::DefaultSetupRecord().size() || raw.size() + zbrv::kPayloadDataAt != size)
            __builtin_trap();
        zbrv::DeviceInfo info;
        info.setupImage = image;
        info.rawRecord = raw;
        for (uint32_t offset = 0; offset < image.size(); offset += 97)
            (void)zbrv::TranslateOffset(info, static_cast<uint16_t>(offset));
    } else if (!image.empty()) {
        __builtin_trap();  // a failed read must leave the image alone
    }

    std::vector<uint8_t> status;
    bool mapped = false;
    if (zbrv::MapStatusAnswer(data, size, zbrv::DefaultStatusRecord(), status, mapped, error) && mapped &&
        status.size() != zbrv::DefaultStatusRecord().size())
        __builtin_trap();
    return 0;
}
