// Configuration files from outside: any bytes must either map onto the image or be refused,
// and a refusal must leave the image as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "model/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Half of the inputs get a valid head, so that the runs reach the record mapping soon.
    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 1u) != 0)
        file = zbrv::BuildConfigurationFile(std::span(data + 1, size - 1));
    else
        file.assign(data, data + size);

    zbrv::SetupImageBytes current;
    current.fill(0x5A);
    zbrv::SetupImageBytes defaults;
    defaults.fill(0xDD);
    const zbrv::ConfigFileContent content = zbrv::ParseConfigurationFile(file, current, defaults);
    if (content.error != zbrv::ConfigFileError::None && content.image != current) std::abort();
    // The connected unit's table is never replaced by the file's.
    if (content.error == zbrv::ConfigFileError::None) {
        for (std::size_t i = zbrv::kSetupTableSizeOffset; i < zbrv::kSetupTableEnd; ++i)
            if (content.image[i] != current[i]) std::abort();
    }
    return 0;
}
