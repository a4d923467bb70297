// The run's sense of time and of its process: a monotonic clock with a sleep, the process
// environment, and the frame limiter built on the clock. Seams of their own, so that tests can
// drive a run with an injected clock and a fake environment; the real ones are in clock.cpp.
#pragma once

#include <optional>
#include <string>

namespace kaleidra {

// Time seam: monotonic seconds, and a sleep that yields the CPU.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() = 0;
  virtual void sleep(double seconds) = 0;
};

// Process environment seam, so the window-position variable can be checked without touching
// the real environment.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) = 0;
  virtual void set(const std::string& name, const std::string& value) = 0;
  virtual void unset(const std::string& name) = 0;
};

// The steady system clock and the process environment.
Clock& system_clock();
Environment& process_environment();

// Made once; wait() once a frame keeps the loop at no more than `fps` frames a second. It
// sleeps (never spins) and does not depend on the display's refresh rate.
class FrameLimiter {
 public:
  FrameLimiter(Clock& clock, int fps);
  void wait();

  // For a caller that waits by other means (on a display's events, over several frames): the
  // deadline wait() would sleep to, moved on and kept to the same rule for a stalled frame,
  // but without sleeping.
  double take_deadline();
  // The frame the caller is about to step was due at `deadline`: the next one is due a period
  // later.
  void set_deadline(double deadline) { next_ = deadline; }
  double period() const { return period_; }

 private:
  Clock& clock_;
  double period_;
  double next_ = -1.0;
};

}  // namespace kaleidra
