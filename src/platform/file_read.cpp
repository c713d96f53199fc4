/*
 * Reads a file whole with open and read, sizing the buffer from fstat so that a regular file
 * usually takes two reads, and tells whether opening or a read failed. The variant with a reason
 * string turns the kept errno into the system's message. CanReadFile only opens the file and
 * checks that it is no directory.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zbrv::platform {
namespace {

template <typename Bytes>
FileRead ReadInto(const std::string& path, Bytes& bytes, int& failure) {
    failure = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = errno;
        return FileRead::NotOpened;
    }
    struct stat info {};
    // A failed fstat or a zero size, as pipes report, gives 0, so the buffer starts at 4096 bytes.
    const size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    // One byte more than the size says, so that the end shows in the second read; a file
    // that grows (or reports no size) is read on.
    bytes.resize(std::max<size_t>(expected + 1, 4096));
    size_t done = 0;
    FileRead result = FileRead::Ok;
    for (;;) {
        // A full buffer doubles before the next read: 4096 filled bytes grow it to 8192.
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = FileRead::ReadFailed;
            failure = errno;
        }
        // Zero is end of file; a failed read also stops here, keeping the bytes read before it.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return result;
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    int failure = 0;
    return ReadInto(path, bytes, failure);
}

FileRead ReadWholeFile(const std::string& path, std::string& text) {
    int failure = 0;
    return ReadInto(path, text, failure);
}

bool CanReadFile(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    const bool directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    reason = directory ? std::strerror(EISDIR) : "";
    return !directory;
}

FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    int failure = 0;
    const FileRead result = ReadInto(path, bytes, failure);
    // Empty on Ok; otherwise failure holds the errno from open or the failing read.
    reason = result == FileRead::Ok ? std::string() : std::strerror(failure);
    return result;
}

}  // namespace zbrv::platform
