#include "app/app.h"

#include <QApplication>
#include <QIcon>

#include "app/main_dialog.h"
#include "extract/app_texts.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/text.h"
#include "platform/work_dir.h"
#include "res/resources.h"

int CVAZAdizodidApp::InitInstance() {
  res::InitResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/icon128.png")));
  platform::QtDialogs dialogs;
  platform::SetDialogs(&dialogs);

  // Attachments and preview pages go nowhere but into our own directory; a
  // base someone else could redirect is refused and the program does not run.
  std::string error;
  if (!platform::WorkDir::Initialize(&error)) {
    platform::MessageBox box;
    box.text = u"The working directory could not be created: " + platform::Utf8ToUtf16(error);
    box.caption = kAppCaption;
    box.icon = platform::BoxIcon::Error;
    box.systemModal = true;
    platform::Dialogs().ShowMessage(box);
    platform::SetDialogs(nullptr);
    return 1;
  }
  platform::WorkDir::RemoveStale();
  {
    CVAZAdizodidDlg dialog;
    dialogs.SetMainWindow(&dialog);
    dialog.exec();
  }
  platform::SetDialogs(nullptr);
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  return 0;
}
