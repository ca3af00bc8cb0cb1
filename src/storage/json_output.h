#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace lumicrate::storage {

// A command's result: JSON text, NUL-terminated so the host can hand it to the page without a
// copy. Grows with realloc, which large blocks turn into page remapping instead of copying, so
// a library-sized result never exists twice in memory.
class JsonOutput {
 public:
  JsonOutput() = default;
  explicit JsonOutput(std::string_view text) { append(text); }
  JsonOutput(JsonOutput&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  JsonOutput& operator=(JsonOutput&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;
  ~JsonOutput() { std::free(data_); }

  const char* c_str() const { return data_ != nullptr ? data_ : ""; }
  size_t size() const { return size_; }
  std::string_view view() const { return {c_str(), size_}; }

  // Makes room for `extra` more characters and returns where they go; commit() counts them.
  char* reserve_tail(size_t extra) {
    if (size_ + extra + 1 > capacity_) grow(size_ + extra + 1);
    return data_ + size_;
  }
  void commit(size_t written) {
    size_ += written;
    data_[size_] = '\0';
  }

  void append(std::string_view text) {
    std::memcpy(reserve_tail(text.size()), text.data(), text.size());
    commit(text.size());
  }
  void push_back(char c) {
    *reserve_tail(1) = c;
    commit(1);
  }

 private:
  void grow(size_t needed) {
    size_t capacity = capacity_ < 64 ? 64 : capacity_;
    while (capacity < needed) capacity += capacity / 2;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace lumicrate::storage
