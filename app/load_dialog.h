// The wait window shown while a PST file is being opened: no caption,
// centred on the screen, one line of text.
#pragma once

#include <QDialog>

class QLabel;

class LoadIDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LoadIDialog(QWidget* parent = nullptr);
  QString Text() const;

 private:
  QLabel* text_;
};
