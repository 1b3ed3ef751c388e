// Stands in for suspending a worker thread while the user is asked whether to
// stop it. Workers pass the gate between items; while it is closed they wait
// there, holding nothing the GUI thread needs. Open() lets them go on; Halt()
// makes every later Pass() return false, and the worker returns without
// changing anything more.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

class PauseGate {
 public:
  // `onParked`, when given, runs on the worker's thread each time a worker
  // comes to stand at the closed gate (outside the gate's lock).
  explicit PauseGate(std::function<void()> onParked = nullptr) : onParked_(std::move(onParked)) {}

  // Worker side: true to go on, false when halted. Blocks while closed.
  bool Pass();

  // Controller side (the GUI thread).
  void Close();
  void Open();
  void Halt();
  // Waits until a worker stands at the closed gate or `done` becomes true;
  // `serve` runs between short waits so the caller can keep serving queued
  // work (the GUI thread's events) meanwhile.
  template <class Done, class Serve>
  void WaitUntilParked(Done done, Serve serve);

  bool Halted() const;
  bool Parked() const;
  // True once a Pass() has returned false since the last Reset: a worker was
  // turned back at the gate rather than ending on its own.
  bool TurnedBack() const;
  void Reset();  // open, not halted, for the next worker

 private:
  const std::function<void()> onParked_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;
  bool halted_ = false;
  bool turnedBack_ = false;
  int parked_ = 0;
};

template <class Done, class Serve>
void PauseGate::WaitUntilParked(Done done, Serve serve) {
  while (!Parked() && !done()) serve();
}

}  // namespace platform
