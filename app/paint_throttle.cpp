#include "app/paint_throttle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

PaintThrottle::PaintThrottle(QWidget* window, std::function<bool()> active)
    : QObject(window), window_(window), active_(std::move(active)) {
  due_.setSingleShot(true);
  connect(&due_, &QTimer::timeout, this, &PaintThrottle::Release);
  window_->installEventFilter(this);
}

bool PaintThrottle::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::UpdateRequest) return false;
  if (releasing_ || !sinceLast_.isValid() || sinceLast_.elapsed() >= kMinIntervalMs || !active_()) {
    // Taken now: a request kept back would only paint the same again.
    due_.stop();
    sinceLast_.start();
    ++paints_;
    return false;
  }
  // Kept back. The window posts no further request until one is taken, and
  // the dirty regions gather meanwhile.
  if (!due_.isActive())
    due_.start(static_cast<int>(std::clamp<qint64>(kMinIntervalMs - sinceLast_.elapsed(), 1, kMinIntervalMs)));
  return true;
}

void PaintThrottle::Release() {
  releasing_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  releasing_ = false;
}
