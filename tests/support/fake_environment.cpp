/*
 * Keeps the variables in a map and logs get, set and unset calls before acting on them. The log
 * queries find those entries again by their text, so the entry format has to change in both places
 * together.
 */
#include "tests/support/fake_environment.h"

namespace kaleidra::testing {

std::optional<std::string> FakeEnvironment::get(const std::string& name) {
  log.push_back("get " + name);
  return peek(name);
}

void FakeEnvironment::set(const std::string& name, const std::string& value) {
  log.push_back("set " + name + "=" + value);
  variables[name] = value;
}

void FakeEnvironment::unset(const std::string& name) {
  log.push_back("unset " + name);
  variables.erase(name);
}

std::optional<std::string> FakeEnvironment::peek(const std::string& name) const {
  const auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

bool FakeEnvironment::touched(const std::string& name) const {
  for (const std::string& entry : log) {
    // The "=" ends the name, so an entry for "set AB=1" does not count as touching A.
    if (entry == "get " + name || entry == "unset " + name || entry.starts_with("set " + name + "=")) return true;
  }
  return false;
}

std::vector<std::string> FakeEnvironment::values_set(const std::string& name) const {
  std::vector<std::string> values;
  const std::string prefix = "set " + name + "=";
  for (const std::string& entry : log) {
    if (entry.starts_with(prefix)) values.push_back(entry.substr(prefix.size()));
  }
  return values;
}

}  // namespace kaleidra::testing
