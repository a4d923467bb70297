/*
 * Paces frames against deadlines on a monotonic clock, and supplies the process-wide clock and
 * environment objects behind their interfaces.
 */
#include <chrono>
#include <cstdlib>
#include <thread>

#include "gfx/clock.h"

namespace kaleidra {

namespace {

class SteadyClock final : public Clock {
 public:
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void sleep(double seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, because a later set or unset may invalidate the pointer getenv returned.
    return std::string(value);
  }
  void set(const std::string& name, const std::string& value) override {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
  }
  void unset(const std::string& name) override {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    unsetenv(name.c_str());
#endif
  }
};

}  // namespace

Clock& system_clock() {
  static SteadyClock clock;
  return clock;
}

Environment& process_environment() {
  static ProcessEnvironment environment;
  return environment;
}

// An fps of zero or less falls back to 60, so the division is never by zero.
FrameLimiter::FrameLimiter(Clock& clock, int fps) : clock_(clock), period_(1.0 / (fps > 0 ? fps : 60)) {}

void FrameLimiter::wait() {
  const double now = clock_.now();
  if (next_ < 0) next_ = now;
  // Steps from the last deadline, not from now, so oversleeping does not add up: at 50 fps, a call
  // 0.005 s past it sleeps 0.015 s.
  next_ += period_;
  if (next_ > now) {
    clock_.sleep(next_ - now);
  } else if (now - next_ > period_) {
    // A stalled frame does not earn a burst of unpaced frames afterwards.
    next_ = now;
  }
}

double FrameLimiter::take_deadline() {
  const double now = clock_.now();
  if (next_ < 0) next_ = now;
  next_ += period_;
  // Up to one period behind, the past deadline is returned unchanged so the caller can catch up;
  // beyond that the schedule restarts at now.
  if (next_ <= now && now - next_ > period_) next_ = now;
  return next_;
}

}  // namespace kaleidra
