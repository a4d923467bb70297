// A host window that exists for a set number of checks, answers a set rectangle, and records
// every question asked of it.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_window.h"

namespace kaleidra::testing {

class FakeHostWindow final : public HostWindow {
 public:
  std::optional<bool> get_client_rect(std::uint64_t handle, ClientRect& rect) override {
    log.push_back("get_client_rect " + std::to_string(handle));
    if (!rect_answer) return std::nullopt;  // no such call
    if (*rect_answer) rect = client;
    return rect_answer;
  }

  bool is_window(std::uint64_t handle) override {
    log.push_back("is_window " + std::to_string(handle));
    ++checks;
    return checks <= alive_checks;
  }

  // nullopt: the query cannot be made; false: it fails and leaves the rectangle alone.
  std::optional<bool> rect_answer = true;
  ClientRect client{0, 0, 152, 112};
  // is_window answers true this many times, then false.
  int alive_checks = INT_MAX;

  int checks = 0;
  std::vector<std::string> log;
};

}  // namespace kaleidra::testing
