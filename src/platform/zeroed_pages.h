// Large zero-filled buffers straight from the system.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zbrv::platform {

// Zeroed pages, each backed by memory only once it is first touched, and handed back to the
// system when the buffer goes. The C library's allocator keeps a freed block of this size
// and clears all of it again for the next calloc.
class ZeroedPages {
public:
    ZeroedPages() = default;
    // Empty (data() null) when the memory cannot be had.
    explicit ZeroedPages(size_t bytes);
    ~ZeroedPages();
    ZeroedPages(ZeroedPages&& other) noexcept;
    ZeroedPages& operator=(ZeroedPages&& other) noexcept;
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void Release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zbrv::platform
