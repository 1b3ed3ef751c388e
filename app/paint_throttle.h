// Holds a window's repaints to at most one every kMinIntervalMs while
// `active` says so. Every widget of a window is painted when the window
// takes its update request (a repaint() sends one at once, an update() posts
// one); a request that comes too soon after the last is kept back and its
// paint happens when its turn comes, together with everything made dirty
// meanwhile. So a scan that changes the tree, the list, its scroll bars and
// the progress bar many times a second costs one paint of each per turn.
//
// GUI thread only. The throttle is a child of `window` and filters its events.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

class PaintThrottle : public QObject {
  Q_OBJECT

 public:
  // Ten paints a second: a paint of the scanning window (text shaping of
  // every visible cell, scroll bars, the bar) costs a few milliseconds, which
  // at twenty a second made the window cost a tenth of the scan.
  static constexpr int kMinIntervalMs = 100;

  PaintThrottle(QWidget* window, std::function<bool()> active);

  // How many update requests the window has taken so far.
  int Paints() const { return paints_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Release();

  QWidget* const window_;
  const std::function<bool()> active_;
  QElapsedTimer sinceLast_;
  QTimer due_;
  bool releasing_ = false;
  int paints_ = 0;
};
