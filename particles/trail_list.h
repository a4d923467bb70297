// One of a particle's three trail lists: its entries oldest first, appended at the new end and
// dropped at the old one. The entries are a window over a longer buffer held in place: dropping
// the oldest moves nothing, and only when the window reaches the buffer's end is it moved back to
// the start, once every buffer length minus trail length steps. No heap memory, ever.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace kaleidra {

// Entries a trail list holds at most: twice the longest trail and more, so the window moves back
// rarely. A push onto a list this full drops the oldest entry first.
inline constexpr std::size_t TRAIL_BUFFER_LENGTH = 256;

template <typename T>
class TrailList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  static constexpr std::size_t capacity() { return TRAIL_BUFFER_LENGTH; }

  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return end_ == begin_; }

  // Index 0 is the oldest entry. The entries lie one after the other from data() on.
  T& operator[](std::size_t i) { return buffer_[begin_ + i]; }
  const T& operator[](std::size_t i) const { return buffer_[begin_ + i]; }
  T* data() { return buffer_.data() + begin_; }
  const T* data() const { return buffer_.data() + begin_; }
  T& front() { return buffer_[begin_]; }
  const T& front() const { return buffer_[begin_]; }
  T& back() { return buffer_[end_ - 1]; }
  const T& back() const { return buffer_[end_ - 1]; }
  T* begin() { return data(); }
  T* end() { return buffer_.data() + end_; }
  const T* begin() const { return data(); }
  const T* end() const { return buffer_.data() + end_; }

  void push_back(const T& value) {
    if (end_ == TRAIL_BUFFER_LENGTH) {
      if (begin_ == 0) ++begin_;
      std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), buffer_.end(), buffer_.begin());
      end_ -= begin_;
      begin_ = 0;
    }
    buffer_[end_++] = value;
  }
  // Drops the oldest entry; nothing when there is none.
  void pop_front() {
    if (begin_ != end_) ++begin_;
  }
  void clear() { begin_ = end_ = 0; }

  friend bool operator==(const TrailList& a, const TrailList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<T, TRAIL_BUFFER_LENGTH> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace kaleidra
