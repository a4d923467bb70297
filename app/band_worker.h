// A thread for one band of a frame. The frame hands it one job at a time and waits for it;
// between frames it sleeps. The thread is started when the worker is made; handing over and
// waiting allocate nothing, so a steady frame stays free of the heap.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kaleidra {

class BandWorker {
 public:
  using Job = void (*)(void* context);

  BandWorker();
  BandWorker(const BandWorker&) = delete;
  BandWorker& operator=(const BandWorker&) = delete;
  ~BandWorker();

  // Runs job(context) on the worker; false (and nothing run) when no thread could be started:
  // the caller does the job itself.
  bool start(Job job, void* context);
  // Returns once the job that start() handed over has finished.
  void wait();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  Job job_ = nullptr;
  void* context_ = nullptr;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kaleidra
