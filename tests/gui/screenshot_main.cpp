// Grabs the main window to a PNG for the README:
//   gui_screenshot <out.png> [<file.pst>]
// With a PST file, the file is chosen and scanned first (every box answered
// with its default), and its first folder with items is clicked.
#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <chrono>
#include <thread>

#include "app/main_dialog.h"
#include "extract/records.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  platform::WorkDir::Initialize();
  platform::ScriptedDialogs dialogs;
  platform::SetDialogs(&dialogs);
  int code = 0;
  {
    CVAZAdizodidDlg window;
    window.show();
    const auto settle = [](int ms) {
      for (int i = 0; i < ms / 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    if (argc > 2) {
      dialogs.QueueOpenFile(QString::fromLocal8Bit(argv[2]).toStdU16String());
      window.OnBrowse();
      window.OnScan();
      while (window.ScanRunning()) settle(50);
      auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("1000"));
      const MailRecord* mail = g_mailRecords.Head();
      for (QTreeWidgetItemIterator it(tree); *it && mail; ++it)
        if ((*it)->text(0).toStdU16String() == mail->folderName) {
          tree->setCurrentItem(*it);
          window.StartItemListFill(*it);
          break;
        }
    }
    settle(500);
    code = window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  platform::SetDialogs(nullptr);
  ClearRecordLists();
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  return code;
}
