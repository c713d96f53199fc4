// Reading a file whole, in as few system calls as its size allows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zbrv::platform {

enum class FileRead {
    Ok,
    NotOpened,   // nothing was read
    ReadFailed,  // the bytes hold what came before the failing read
};

FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
FileRead ReadWholeFile(const std::string& path, std::string& text);
// The same, with the system's reason ("No such file or directory") in `reason` unless Ok.
FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);

// Whether the file can be opened for reading and is no directory; the system's reason in
// `reason` when not.
[[nodiscard]] bool CanReadFile(const std::string& path, std::string& reason);

}  // namespace zbrv::platform
