// Grabs the main window to a PNG for the README:
//   gui_screenshot <out.png> [<file.pst> | --sample]
// With a PST file (or a small mailbox of our own, written to ./sample.pst), the
// file is chosen and scanned (every box answered with its default), and the
// folder with the most e-mails is clicked.
#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <chrono>
#include <map>
#include <filesystem>
#include <thread>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "builder.h"
#include "extract/records.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"

namespace {

void WriteSample(const std::string& path) {
  pstw::PstBuilder b;
  auto& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  auto& inbox = top.addFolder("Inbox");
  const char* senders[] = {"Ann Baker", "Carl Dunn", "Eve Fisher", "Gus Hale"};
  const char* subjects[] = {"Quarterly report", "Re: plans -- notes", "Lunch on Friday?", "Invoice 2024-117"};
  for (int i = 0; i < 4; ++i) {
    auto& m = inbox.addMessage("IPM.Note");
    m.setString(0x0037, subjects[i]);
    m.setString(0x0C1A, senders[i]);
    m.setString(0x0C1F, "someone@example.com");
    m.setTime(0x0E06, pstw::filetime(2024, 5, 1 + i, 9 + i, 30));
    m.setTime(0x3007, pstw::filetime(2024, 5, 1 + i, 9 + i, 29));
    m.setInt32(0x0E08, 2048 * (i + 1));
    m.setInt32(0x0E07, i % 2 ? 0x01 : 0x11);
    m.setInt32(0x0017, 1);
    m.setBody("Hello,\n\nsee below.\n");
  }
  inbox.addFolder("Customers").addFolder("2024");
  top.addFolder("Sent Items");
  top.addFolder("Drafts");
  top.addFolder("Outbox");
  top.addFolder("Deleted Items");
  top.addFolder("Calendar");
  top.addFolder("Contacts");
  top.addFolder("Tasks");
  top.addFolder("Notes");
  top.addFolder("Junk E-mails");
  b.write(path);
}

}  // namespace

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
      std::string pst = argv[2];
      if (pst == "--sample") {
        pst = (std::filesystem::current_path() / "sample.pst").string();
        WriteSample(pst);
      }
      dialogs.QueueOpenFile(QString::fromLocal8Bit(pst.c_str()).toStdU16String());
      window.OnBrowse();
      window.OnScan();
      while (window.ScanRunning()) settle(50);
      // The folder with the most e-mails shows the most.
      std::map<std::u16string, int> mails;
      g_mailRecords.ForEach([&](const MailRecord& r) { ++mails[r.folderName.value_or(u"")]; });
      const auto fullest = std::max_element(mails.begin(), mails.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
      auto* tree = window.findChild<QTreeWidget*>(QString::number(kFolderTree));
      for (QTreeWidgetItemIterator it(tree); *it && fullest != mails.end(); ++it)
        if ((*it)->text(0).toStdU16String() == fullest->first) {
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
