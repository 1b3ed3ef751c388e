#include "app/progress_bar_sink.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

int64_t SteadyMs() {
  static const QElapsedTimer start = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return start.elapsed();
}

}  // namespace

ProgressBarSink::ProgressBarSink(QProgressBar* bar, Clock clock)
    : bar_(bar), clock_(clock ? std::move(clock) : Clock(SteadyMs)) {}

void ProgressBarSink::SetPosition(int position) {
  position_ = position;
  if (QThread::currentThread() == bar_->thread()) {
    Show();
  } else if (!queued_.exchange(true)) {
    ++posts_;
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
  }
}

// Shows the latest position once its turn has come; until then the delivery
// waits on a timer and `queued_` stays set, so workers post nothing more.
void ProgressBarSink::Deliver() {
  const int64_t due = shownAt_ + kMinIntervalMs;
  const int64_t now = clock_();
  if (shownOnce_ && now < due) {
    QTimer::singleShot(static_cast<int>(std::clamp<int64_t>(due - now, 1, kMinIntervalMs)), this,
                       &ProgressBarSink::Deliver);
    return;
  }
  queued_ = false;  // before the read: a later position posts again
  Show();
}

void ProgressBarSink::Show() {
  shownAt_ = clock_();
  shownOnce_ = true;
  bar_->setValue(std::clamp(position_.load(), bar_->minimum(), bar_->maximum()));
}
