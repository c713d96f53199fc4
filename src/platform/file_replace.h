// Replacing a file whole: the new contents go to a file beside the target, which takes the
// target's name only once it is complete on disk. A reader, or a write that fails half way,
// never leaves a half-written file under the target's name.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace zbrv::platform {

// Writes `bytes` as the file `path`. An existing file keeps its permission bits (and, when
// `path` is a symbolic link, its place behind the link) and stays as it was when anything
// fails; `error` then holds the system's reason.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Many files replaced together, each as ReplaceFile replaces it. A file is written beside its
// target when it is staged; the commit puts every staged file on disk at once before each
// takes its target's name. The disk takes many files waiting together in one round, where
// files synced one after another wait a round each.
class FileReplaceBatch {
public:
    FileReplaceBatch() = default;
    // Removes what was staged and not committed; the targets stay as they were.
    ~FileReplaceBatch();
    FileReplaceBatch(const FileReplaceBatch&) = delete;
    FileReplaceBatch& operator=(const FileReplaceBatch&) = delete;

    // Writes `bytes` beside `path`; false with the system's reason. Several threads may stage.
    [[nodiscard]] bool Stage(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
    // Puts every staged file on disk and gives it its target's name. Returns the targets (as
    // staged) that kept their old contents, each with the system's reason.
    std::map<std::string, std::string> Commit();

private:
    struct Staged {
        std::string target;     // as the caller named it
        std::string path;       // where it lies, behind any symbolic link
        std::string temporary;  // written, not yet synced
    };
    std::mutex mutex_;
    std::vector<Staged> staged_;
};

}  // namespace zbrv::platform
