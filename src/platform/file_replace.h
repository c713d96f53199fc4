// Replacing a file whole: the new contents go to a file beside the target, which takes the
// target's name only once it is complete on disk. A reader, or a write that fails half way,
// never leaves a half-written file under the target's name.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace zbrv::platform {

// Writes `bytes` as the file `path`. An existing file keeps its permission bits (and, when
// `path` is a symbolic link, its place behind the link) and stays as it was when anything
// fails; `error` then holds the system's reason.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace zbrv::platform
