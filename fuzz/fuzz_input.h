// Turns a fuzzer's bytes into the values the targets feed the code under test. Besides raw
// values it favours the ones where clipping and conversion go wrong: the integer limits, powers
// of two around them, NaN, the infinities and floats too large for any integer.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace kaleidra::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }

  std::uint64_t u64() { return (static_cast<std::uint64_t>(u32()) << 32) | u32(); }

  // 0..limit-1
  int below(int limit) { return limit <= 0 ? 0 : static_cast<int>(byte() % limit); }

  int integer() {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const std::uint8_t kind = byte();
    switch (kind % 16) {
      case 0: return kMax;
      case 1: return kMin;
      case 2: return kMax - below(3);
      case 3: return kMin + below(3);
      case 4: return (1 << 30) - 1 + below(3);
      case 5: return -(1 << 30) - 1 + below(3);
      case 6: return static_cast<int>(u32());
      case 7: return (1 << 16) - 1 + below(3);
      default: return static_cast<int>(static_cast<std::int8_t>(byte())) / 2;  // -64..63
    }
  }

  double real() {
    const std::uint8_t kind = byte();
    switch (kind % 20) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return -std::numeric_limits<double>::infinity();
      case 3: return std::numeric_limits<double>::max();
      case 4: return -std::numeric_limits<double>::max();
      case 5: return 2147483648.0 - below(3) * 0.5;
      case 6: return -2147483648.0 - below(3) * 0.5;
      case 7: return 9.3e18 * (byte() & 1 ? 1 : -1);
      case 8: return std::numeric_limits<double>::denorm_min();
      case 9: return -0.0;
      case 10: {
        std::uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      }
      case 11: return 1e12 * static_cast<std::int8_t>(byte());
      default:
        // Near the surfaces, at quarter-pixel steps so that halves and exact corners occur.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(byte() << 8 | byte())) / 256.0;
    }
  }

  // A colour channel: mostly valid, sometimes out of range (the raster layer clamps).
  int channel() {
    const std::uint8_t kind = byte();
    if (kind < 200) return byte();
    if (kind < 230) return static_cast<int>(static_cast<std::int8_t>(byte())) * 4 + 128;  // -384..636
    return integer();
  }

  std::string text(std::size_t max_length) {
    std::string s;
    const std::size_t n = byte() % (max_length + 1);
    for (std::size_t i = 0; i < n && !empty(); ++i) s.push_back(static_cast<char>(byte()));
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace kaleidra::fuzz
