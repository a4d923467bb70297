// An environment of its own, so tests never touch the process's variables, with a log of
// every access the code under test made.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gfx/clock.h"
#include "gfx/display.h"

namespace kaleidra::testing {

class FakeEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) override;
  void set(const std::string& name, const std::string& value) override;
  void unset(const std::string& name) override;

  // The value without logging an access (for fakes and assertions).
  std::optional<std::string> peek(const std::string& name) const;
  // Whether the code under test read, set or removed `name` at all.
  bool touched(const std::string& name) const;
  // The values `name` was set to, in order.
  std::vector<std::string> values_set(const std::string& name) const;

  std::map<std::string, std::string> variables;
  // "get NAME", "set NAME=VALUE", "unset NAME", in call order.
  std::vector<std::string> log;
};

}  // namespace kaleidra::testing
