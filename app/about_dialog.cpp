#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/control_ids.h"
#include "app/dialog_units.h"
#include "res/resources.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  res::InitResources();
  setObjectName(QString::number(kAboutDialogId));
  setWindowTitle(QStringLiteral("About Quarnel RIR id OZE Vorevozeze"));
  const DialogUnits du(font());
  setFixedSize(du.X(235), du.Y(70));

  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap(QStringLiteral(":/res/about156.png")));
  picture->setGeometry(du.X(10), du.Y(10), 64, 64);

  auto* name = new QLabel(QStringLiteral("Quarnel RIR id OZE Vorevozeze, Version 1.0"), this);
  name->setGeometry(du.Rect(60, 14, 170, 8));
  auto* note = new QLabel(QStringLiteral("PST to MSG converter"), this);
  note->setGeometry(du.Rect(60, 26, 170, 8));

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QString::number(kAboutOkButton));
  ok->setGeometry(du.Rect(178, 49, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
