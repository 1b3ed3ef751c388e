#include "app/load_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "app/control_ids.h"
#include "app/dialog_units.h"

LoadIDialog::LoadIDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), text_(new QLabel(this)) {
  setObjectName(QString::number(kWaitDialogId));
  setWindowTitle(QString());
  const DialogUnits du(font());
  setFixedSize(du.X(231), du.Y(67));
  text_->setGeometry(du.Rect(39, 25, 124, 16));
  text_->setText(QStringLiteral("Please Wait while pst file is analysis..."));
  text_->adjustSize();
  setStyleSheet(QStringLiteral("LoadIDialog { border: 1px solid palette(dark); }"));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    move(r.center() - rect().center());
  }
}

QString LoadIDialog::Text() const { return text_->text(); }
