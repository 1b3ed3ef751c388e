// The window's progress bar as a progress sink. Positions from a worker are
// carried to the GUI thread; while one is on its way, newer ones only replace
// it, so a fast walk does not flood the event queue. The bar keeps positions
// to its range, as a progress control does.
#pragma once

#include <atomic>

#include "platform/progress_sink.h"

class QProgressBar;

class ProgressBarSink : public platform::ProgressSink {
 public:
  // `bar` outlives the sink and every job given it.
  explicit ProgressBarSink(QProgressBar* bar) : bar_(bar) {}

  void SetPosition(int position) override;  // any thread

 private:
  void Show();

  QProgressBar* const bar_;
  std::atomic<int> position_{0};
  std::atomic<bool> queued_{false};
};
