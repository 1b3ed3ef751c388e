// The window's progress bar as a progress sink. Positions from a worker are
// carried to the GUI thread, and the bar shows them at most once every
// kMinIntervalMs: while one is on its way or waiting for its turn, newer
// positions only replace it, so a fast walk neither floods the event queue
// nor repaints the bar per message. The last position given is always shown
// in the end. Positions set on the bar's own thread show at once. The bar
// keeps positions to its range, as a progress control does.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/progress_sink.h"

class QProgressBar;

class ProgressBarSink : public QObject, public platform::ProgressSink {
  Q_OBJECT

 public:
  static constexpr int kMinIntervalMs = 50;
  // Milliseconds on a steady clock; tests give their own.
  using Clock = std::function<int64_t()>;

  // `bar` outlives the sink and every job given it. The sink lives on the
  // bar's thread.
  explicit ProgressBarSink(QProgressBar* bar, Clock clock = {});

  void SetPosition(int position) override;  // any thread

  // How many calls the sink has queued to the bar's thread so far.
  int Posts() const { return posts_.load(); }

 private:
  // Invoked by name: Qt then keeps the queued call to itself, with nothing
  // of ours built on the worker's side.
  Q_INVOKABLE void Deliver();
  void Show();

  QProgressBar* const bar_;
  const Clock clock_;
  std::atomic<int> position_{0};
  std::atomic<bool> queued_{false};  // a delivery is on its way or waiting
  std::atomic<int> posts_{0};
  int64_t shownAt_ = 0;              // bar's thread only
  bool shownOnce_ = false;           // bar's thread only
};
