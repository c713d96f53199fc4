// Whole-file replacement through a temporary file and rename.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zbrv::platform {
namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes `bytes` into a new file beside the target `linkedPath` (behind any symbolic link),
// with the old file's permission bits; nothing is synced yet.
bool WriteBeside(const std::string& linkedPath, std::span<const uint8_t> bytes, std::string& path,
                 std::string& temporary, std::string& error) {
    // A file reached through a symbolic link is replaced where it lies; the link stays.
    path = linkedPath;
    if (char* resolved = ::realpath(linkedPath.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    static std::atomic<unsigned> counter{0};
    temporary = path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat old {};
    bool ok = ::stat(path.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, bytes);
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok) return true;
    ::unlink(temporary.c_str());
    error = std::strerror(failure);
    return false;
}

// Puts the written file on disk and gives it the target's name; removes it when either fails.
bool Sync(const std::string& temporary, std::string& error) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    if (ok) return true;
    ::unlink(temporary.c_str());
    error = std::strerror(failure);
    return false;
}

bool Rename(const std::string& temporary, const std::string& path, std::string& error) {
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    error = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
}

// Syncs at once, each on its own thread: more files than this wait for a free thread.
constexpr std::size_t kMostSyncThreads = 16;

}  // namespace

bool ReplaceFile(const std::string& linkedPath, std::span<const uint8_t> bytes, std::string& error) {
    std::string path, temporary;
    return WriteBeside(linkedPath, bytes, path, temporary, error) && Sync(temporary, error) &&
           Rename(temporary, path, error);
}

FileReplaceBatch::~FileReplaceBatch() {
    for (const Staged& file : staged_) ::unlink(file.temporary.c_str());
}

bool FileReplaceBatch::Stage(const std::string& target, std::span<const uint8_t> bytes, std::string& error) {
    Staged file{target, {}, {}};
    if (!WriteBeside(target, bytes, file.path, file.temporary, error)) return false;
    std::lock_guard lock(mutex_);
    staged_.push_back(std::move(file));
    return true;
}

std::map<std::string, std::string> FileReplaceBatch::Commit() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> errors(staged_.size());
    std::atomic<std::size_t> next{0};
    const auto sync = [&] {
        for (std::size_t i = next++; i < staged_.size(); i = next++) (void)Sync(staged_[i].temporary, errors[i]);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::min(staged_.size(), kMostSyncThreads); ++t) threads.emplace_back(sync);
    for (std::thread& thread : threads) thread.join();
    std::map<std::string, std::string> failures;
    for (std::size_t i = 0; i < staged_.size(); ++i)
        if (!errors[i].empty() || !Rename(staged_[i].temporary, staged_[i].path, errors[i]))
            failures[staged_[i].target] = errors[i];
    staged_.clear();
    return failures;
}

}  // namespace zbrv::platform
