#include "gfx/sdl/sdl_window_variables.h"

#include <charconv>
#include <limits>

namespace kaleidra {

namespace {

template <typename T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars accepts a leading '-' for signed types only, never '+' or blanks; it stops at
  // the first non-digit, so requiring the whole text to be consumed rejects "12abc".
  if constexpr (!std::numeric_limits<T>::is_signed) {
    if (text.front() == '-') return std::nullopt;
  }
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, error] = std::from_chars(first, last, value, 10);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PointI> parse_window_pos(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = parse_decimal<int>(text.substr(0, comma));
  const auto y = parse_decimal<int>(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return PointI{*x, *y};
}

std::optional<std::uintptr_t> parse_window_id(std::string_view text) {
  const auto id = parse_decimal<std::uintptr_t>(text);
  if (!id || *id == 0) return std::nullopt;
  return id;
}

}  // namespace kaleidra
