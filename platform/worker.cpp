#include "platform/worker.h"

namespace platform {

Worker::Worker(std::function<void()> signal) : signal_(std::move(signal)), gate_([this] { Notify(); }) {}

Worker::~Worker() {
  Halt();
  if (thread_.joinable()) thread_.join();
}

int Worker::Start(Job job) {
  Join();
  gate_.Reset();
  running_ = true;
  const int serial = ++serial_;
  thread_ = std::thread([this, job = std::move(job)] {
    job(gate_);
    {
      // Under the lock, so a waiter between its test and its sleep misses nothing.
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    Notify();
  });
  return serial;
}

void Worker::Notify() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
  if (signal_) signal_();
}

bool Worker::Reached(Until until) const {
  if (!running_.load()) return true;
  return until == Until::kParkedOrEnded && gate_.Parked();
}

void Worker::Wait(Until until) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return Reached(until); });
}

void Worker::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform
