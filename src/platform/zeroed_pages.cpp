// Anonymous private mappings: zeroed by the system, given back whole by munmap.
#include "platform/zeroed_pages.h"

#include <sys/mman.h>

#include <utility>

namespace zbrv::platform {

ZeroedPages::ZeroedPages(size_t bytes) {
    // A zero size leaves the object empty, with no mapping made.
    if (bytes == 0) return;
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // On failure data_ stays null and size_ stays zero, so Release later unmaps nothing.
    if (pages == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(pages);
    size_ = bytes;
}

ZeroedPages::~ZeroedPages() { Release(); }

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
    if (this != &other) {
        // The current mapping is unmapped before the other's is taken over; the self check keeps
        // an object from unmapping its own pages and then keeping the dangling pointer.
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ZeroedPages::Release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace zbrv::platform
