// The window's side of a platform::Worker. The end of a run is told on the
// GUI thread, and the waits keep serving the GUI thread's queued calls (the
// job's own calls among them) until the worker signals that it parked or
// ended; user input is held back meanwhile. The scan runs on one; the
// conversion and the item-list fill will.
//
// GUI thread only. The destructor halts a running job and waits for it in the
// same way, so no job outlives its owner.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

#include "platform/worker.h"

class QEventLoop;

class WindowWorker : public QObject {
  Q_OBJECT

 public:
  using Until = platform::Worker::Until;

  explicit WindowWorker(QObject* parent = nullptr);
  ~WindowWorker() override;

  // Starts a run; `ended` runs on the GUI thread once it has ended and its
  // thread is joined (not when the destructor ended it). REQUIRES: !Running().
  int Start(platform::Worker::Job job, std::function<void()> ended = nullptr);

  bool Running() const { return worker_.Running(); }
  // Not running, and the end of the last run has been told.
  bool Idle() const { return !worker_.Running() && told_ == worker_.Serial(); }
  bool WasHalted() const { return worker_.WasHalted(); }
  platform::Worker& Core() { return worker_; }

  void Pause() { worker_.Pause(); }
  void Resume() { worker_.Resume(); }
  void Halt();

  // Serves queued calls until `until` holds; a run that has ended is
  // joined and its end told before this returns.
  void Wait(Until until);
  void HaltAndWait() {
    Halt();
    Wait(Until::kEnded);
  }

 signals:
  // Halt() was called: the job returns from its next gate.
  void halted();

 private:
  // Invoked by name from the worker's thread (see ProgressBarSink).
  Q_INVOKABLE void OnSignal();
  void TellEnd();

  platform::Worker worker_;
  std::vector<QEventLoop*> loops_;  // the waits under way, innermost last
  std::function<void()> ended_;
  int told_ = 0;  // the serial whose end was told
  bool closing_ = false;
};
