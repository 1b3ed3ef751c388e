// Grabs the main window to a PNG for the README:
//   gui_screenshot <out.png> [<file.pst> | --sample [<subject>]]
// With a PST file (or the sample mailbox of make-pst, written to ./sample.pst),
// the file is chosen and scanned (every box answered with its default), and
// the folder with the most e-mails is clicked. With --sample, the mail whose
// subject begins with <subject> (by default the HTML mail with a chart) is
// previewed.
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
#include "fixtures.h"
#include "extract/records.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "preview/item_list.h"

namespace {

void WriteSample(const std::string& path) {
  pstw::PstBuilder b;
  pstw::fixtures::sample(b);
  b.write(path);
}

// Selects the first row whose subject starts with `subject`.
void SelectRow(QWidget& window, const QString& subject) {
  auto* list = window.findChild<ItemListCtrl*>(QString::number(kItemList));
  ItemListModel* m = list->Model();
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->RowAt(r)[3].startsWith(subject)) {
      list->selectionModel()->setCurrentIndex(m->index(r, 2),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      return;
    }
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
      if (std::string(argv[2]) == "--sample") {
        settle(300);
        SelectRow(window, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Sales chart"));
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
