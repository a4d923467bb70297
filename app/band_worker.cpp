#include "app/band_worker.h"

#include <exception>

namespace kaleidra {

BandWorker::~BandWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

BandWorker::BandWorker() {
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::exception&) {
    // No thread to be had (limits): every frame is drawn on one core.
  }
}

bool BandWorker::start(Job job, void* context) {
  if (!thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    busy_ = true;
  }
  wake_.notify_one();
  return true;
}

void BandWorker::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return !busy_; });
}

void BandWorker::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || busy_; });
    if (busy_) {
      const Job job = job_;
      void* const context = context_;
      lock.unlock();
      // A job that throws must not take the process down from a thread nobody joins yet; the
      // band it was drawing is simply left as it is.
      try {
        job(context);
      } catch (...) {
      }
      lock.lock();
      busy_ = false;
      finished_.notify_one();
      continue;
    }
    if (stopping_) return;
  }
}

}  // namespace kaleidra
