// The main window's input filter, run before any control of the window sees
// a key or mouse press: Enter becomes Tab (focus moves on, the hidden default
// button is never pressed), Control+C and the right mouse button are refused
// with a box. Escape passes through.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class InputFilter : public QObject {
  Q_OBJECT

 public:
  // Watches every widget inside `window` (installed on the application).
  explicit InputFilter(QWidget* window);
  ~InputFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InWindow(QObject* watched) const;
  QPointer<QWidget> window_;
};
