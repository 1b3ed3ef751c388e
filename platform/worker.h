// One background job at a time on a thread of its own, with the pause gate a
// Stop closes: the scan now, the conversion and the item-list fill as they
// come. The job passes the gate between its items; the owner pauses, resumes
// and halts it, and waits for it to stand at the gate or to end.
//
// Threads. Start, Join, Wait and the destructor belong to the owner's thread;
// Pause, Resume, Halt and the queries may come from any thread. `signal`
// runs on the worker's thread each time the job parks at the closed gate and
// once when a run has ended (after Running() turned false): an owner that
// must keep serving the job's calls while it waits (a GUI thread) wakes on it
// and looks again; app/window_worker.h is that owner for the window.
//
// The destructor halts the job and joins its thread. REQUIRES: the job is not
// waiting for the owner's thread by then (such an owner waits for the end in
// its own loop first).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/pause_gate.h"

namespace platform {

class Worker {
 public:
  using Job = std::function<void(PauseGate& gate)>;
  enum class Until { kParkedOrEnded, kEnded };

  explicit Worker(std::function<void()> signal = nullptr);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts a run of `job` with an open gate and returns its serial (1, 2,
  // ...). The thread of an ended run is joined first. REQUIRES: !Running().
  int Start(Job job);

  bool Running() const { return running_.load(); }
  int Serial() const { return serial_.load(); }
  bool Parked() const { return gate_.Parked(); }
  // True when the last run was turned back at a halted gate instead of ending
  // on its own.
  bool WasHalted() const { return gate_.TurnedBack(); }

  void Pause() { gate_.Close(); }  // the job parks at its next gate
  void Resume() { gate_.Open(); }
  void Halt() { gate_.Halt(); }  // the job returns from its next gate

  bool Reached(Until until) const;
  // Blocks until `until` holds. For owners the job never calls back into.
  void Wait(Until until);
  // Joins the thread of an ended run. REQUIRES: !Running().
  void Join();

 private:
  void Notify();

  const std::function<void()> signal_;
  PauseGate gate_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> serial_{0};
  mutable std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace platform
