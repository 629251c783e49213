#pragma once

// A growable array of trivially copyable items on malloc/realloc: it grows without
// zero-filling and, for large sizes, without copying (realloc moves the pages). The decoder
// keeps the raw stream, the cells and the converted text in these.

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace quorvi::dataset {

template <class T>
class PodBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    PodBuffer() = default;
    ~PodBuffer() { std::free(data_); }
    PodBuffer(PodBuffer&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    PodBuffer& operator=(PodBuffer&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
        }
        return *this;
    }
    PodBuffer(const PodBuffer&) = delete;
    PodBuffer& operator=(const PodBuffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        void* p = std::realloc(data_, n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        capacity_ = n;
    }
    // n more items, not initialised; returns the first.
    T* grow_by(std::size_t n) {
        if (capacity_ - size_ < n) reserve(std::max(size_ + n, capacity_ + capacity_ / 2 + 64));
        T* p = data_ + size_;
        size_ += n;
        return p;
    }
    void set_size(std::size_t n) { size_ = n; }  // at most capacity()
    void append(const T* p, std::size_t n) { std::copy_n(p, n, grow_by(n)); }

  private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quorvi::dataset
