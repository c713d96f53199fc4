// Fuzzes the flash update file reader: header validation and every block reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/tcf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    std::string error;
    auto header = zbrv::ValidateTcfHeader(file, nullptr, error);
    // Also read the blocks of files whose header does not validate: a reader must not
    // trust the fields.
    if (!header && size >= zbrv::kTcfHeaderSize) {
        header = zbrv::TcfHeader::Decode(file.first<zbrv::kTcfHeaderSize>());
    }
    if (!header) return 0;
    // One image for every run: each read fills the slot parts it uses.
    static const std::unique_ptr<zbrv::TTcfFile> image = zbrv::TTcfFile::Create();
    if (zbrv::ReadTcfFlash1Head(file, *image, error) && image->Flash1Head().size != 0) {
        (void)zbrv::ReadTcfFlashBlocks(file, *header, *image, error);
        (void)image->Flash2Data();
    }
    std::vector<uint8_t> out;
    (void)zbrv::ReadTcfSecondary(file, *header, out, error);
    (void)zbrv::ReadTcfApplication(file, *header, out, error);
    return 0;
}
