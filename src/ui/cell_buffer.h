// A buffer of one kind of cell of a text window (its characters, attributes or alignment
// marks), taken from the tagged allocator: the memory report counts it, and moving a window
// out to the record file gives its memory back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"

namespace kelp {

class CellBuffer {
public:
    explicit CellBuffer(const char* tag) : tag_(tag) {}
    ~CellBuffer() { release(); }
    CellBuffer(const CellBuffer&) = delete;
    CellBuffer& operator=(const CellBuffer&) = delete;

    // n cells of value v (none for 0); false when memory failed (then the buffer is empty).
    bool assign(size_t n, uint8_t v) {
        release();
        if (n == 0) return true;
        data_ = static_cast<uint8_t*>(far_alloc(n, tag_));
        if (!data_) return false;
        size_ = n;
        std::memset(data_, v, n);
        return true;
    }
    void release() {
        if (data_) far_free(tag_, data_);
        data_ = nullptr;
        size_ = 0;
    }

    uint8_t& operator[](size_t i) { return data_[i]; }
    const uint8_t& operator[](size_t i) const { return data_[i]; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    const char* tag_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace kelp
