#include "platform/pause_gate.h"

namespace platform {

bool PauseGate::Pass() {
  std::unique_lock lock(mutex_);
  if (closed_ && !halted_) {
    ++parked_;
    if (onParked_) {
      lock.unlock();
      onParked_();
      lock.lock();
    }
    cv_.wait(lock, [this] { return !closed_ || halted_; });
    --parked_;
  }
  if (halted_) turnedBack_ = true;
  return !halted_;
}

void PauseGate::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void PauseGate::Open() {
  {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }
  cv_.notify_all();
}

void PauseGate::Halt() {
  {
    std::lock_guard lock(mutex_);
    halted_ = true;
  }
  cv_.notify_all();
}

bool PauseGate::Halted() const {
  std::lock_guard lock(mutex_);
  return halted_;
}

bool PauseGate::Parked() const {
  std::lock_guard lock(mutex_);
  return parked_ > 0;
}

bool PauseGate::TurnedBack() const {
  std::lock_guard lock(mutex_);
  return turnedBack_;
}

void PauseGate::Reset() {
  std::lock_guard lock(mutex_);
  closed_ = false;
  halted_ = false;
  turnedBack_ = false;
}

}  // namespace platform
