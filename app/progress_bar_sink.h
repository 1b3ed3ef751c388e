// The window's progress bar as a progress sink. Positions from a worker are
// carried to the GUI thread; while one is on its way, newer ones only replace
// it, so a fast walk does not flood the event queue. The bar keeps positions
// to its range, as a progress control does.
#pragma once

#include <QObject>

#include <atomic>

#include "platform/progress_sink.h"

class QProgressBar;

class ProgressBarSink : public QObject, public platform::ProgressSink {
  Q_OBJECT

 public:
  // `bar` outlives the sink and every job given it. The sink lives on the
  // bar's thread.
  explicit ProgressBarSink(QProgressBar* bar) : bar_(bar) {}

  void SetPosition(int position) override;  // any thread

 private:
  // Invoked by name: Qt then keeps the queued call to itself, with nothing
  // of ours built on the worker's side.
  Q_INVOKABLE void Show();

  QProgressBar* const bar_;
  std::atomic<int> position_{0};
  std::atomic<bool> queued_{false};
};
