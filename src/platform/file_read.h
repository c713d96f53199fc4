// Reading a file whole, in as few system calls as its size allows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zbrv::platform {

// The file's bytes; false when it cannot be opened or a read fails.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace zbrv::platform
