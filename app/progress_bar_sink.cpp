#include "app/progress_bar_sink.h"

#include <QProgressBar>
#include <QThread>

#include <algorithm>

void ProgressBarSink::SetPosition(int position) {
  position_ = position;
  if (QThread::currentThread() == bar_->thread())
    Show();
  else if (!queued_.exchange(true))
    QMetaObject::invokeMethod(this, "Show", Qt::QueuedConnection);
}

void ProgressBarSink::Show() {
  queued_ = false;
  bar_->setValue(std::clamp(position_.load(), bar_->minimum(), bar_->maximum()));
}
