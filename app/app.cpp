#include "app/app.h"

#include <QApplication>
#include <QIcon>

#include "app/main_dialog.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/work_dir.h"
#include "res/resources.h"

int CVAZAdizodidApp::InitInstance() {
  res::InitResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/icon128.png")));
  platform::WorkDir::Initialize();
  platform::WorkDir::RemoveStale();

  platform::QtDialogs dialogs;
  platform::SetDialogs(&dialogs);
  {
    CVAZAdizodidDlg dialog;
    dialogs.SetMainWindow(&dialog);
    dialog.exec();
  }
  platform::SetDialogs(nullptr);
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  return 0;
}
