// Benchmark, not a test: does the main window stay responsive while a scan
// fills it?
//   scan_bench                 a walk-shaped worker: 2,000 folders, 100,000 e-mails
//   scan_bench <file.pst>      a real scan of the file (Browse, Scan)
//   scan_bench --cpu <file.pst>     the same for a CPU measurement: without
//                              the stall probe below, whose 200 wake-ups a
//                              second are not the window's, and looking for
//                              the end less often
//   scan_bench --write <file.pst>   first writes 2,000 folders (20 x 100) with
//                              100,000 small e-mails to the file, then scans it
// Prints the time until the scan ended, the longest time the GUI thread went
// without serving its event loop (a 5 ms timer measures it; 0 under --cpu),
// the CPU the GUI thread spent meanwhile, how many times the window painted,
// and what the tree and the list hold at the end.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstring>
#include <thread>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "app/paint_throttle.h"
#include "builder.h"
#include "extract/records.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "preview/item_list.h"
#include "tests/support/cpu_seconds.h"

namespace {

// What the folder walk asks of the window, at full speed.
void WalkShapedWorker(ScanWindow& w, std::atomic<bool>& done) {
  int record = 0;
  for (int top = 0; top < 20; ++top) {
    const std::u16string topName = u"Folder " + std::u16string(1, char16_t(u'A' + top));
    const TreeItemHandle topItem = w.InsertFolderItem(w.RootItem(), topName);
    AppendFolderRecord({topName, w.ItemLabel(w.RootItem()), 1, std::u16string(), w.RootItem(), topItem});
    for (int sub = 0; sub < 100; ++sub) {
      // The top folder's own messages come after its sub-folders, as in the walk.
      const bool own = sub == 99;
      const std::u16string name = own ? topName : u"Sub " + std::u16string(1, char16_t(u'0' + sub % 10));
      if (!own) {
        const TreeItemHandle item = w.InsertFolderItem(topItem, name);
        AppendFolderRecord({name, topName, 2, u"\\" + topName, topItem, item});
      }
      for (int m = 0; m < 50; ++m) {
        w.Progress().SetPosition(m);
        const int32_t number = NextRecordNumber();
        std::array<Text, 10> columns;
        columns.fill(u"Jan 05, 2010 14:03:11");
        w.AddScannedMessageRow(number, columns);
        AppendMailRecord({name, u"a@example.com", u"Ann", u"", u"Subject", columns[2], columns[3], columns[4],
                          u"1024  Bytes", u"Read", u"Normal", u"None", u"Normal", StoreBody(u""), u"",
                          BodyKind::kPlainText, u"\\" + name, number});
        ++record;
      }
    }
  }
  std::printf("worker: %d folders, %d e-mails\n", 20 * 100, record);
  done = true;
}

void WriteLargePst(const std::string& path) {
  pstw::PstBuilder b;
  auto& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  for (int t = 0; t < 20; ++t) {
    auto& group = top.addFolder("Group " + std::to_string(t));
    for (int f = 0; f < 99; ++f) {
      auto& folder = group.addFolder("Folder " + std::to_string(f));
      for (int m = 0; m < 51; ++m) {
        auto& msg = folder.addMessage("IPM.Note");
        msg.setString(0x0037, "Message " + std::to_string(m));
        msg.setString(0x0C1A, "Ann Example");
        msg.setTime(0x0E06, pstw::filetime(2024, 1 + m % 12, 1 + m % 28, 9, 30));
        msg.setInt32(0x0E08, 1024 + m);
      }
    }
  }
  b.write(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string pst;
  bool probe = true;
  if (argc > 2 && !std::strcmp(argv[1], "--cpu")) {
    pst = argv[2];
    probe = false;
  } else if (argc > 2 && !std::strcmp(argv[1], "--write")) {
    pst = argv[2];
    WriteLargePst(pst);
    std::printf("wrote %s\n", pst.c_str());
  } else if (argc > 1) {
    pst = argv[1];
  }
  platform::WorkDir::Initialize();
  platform::ScriptedDialogs dialogs;
  platform::SetDialogs(&dialogs);
  {
    CVAZAdizodidDlg window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      worst = std::max(worst, clock.elapsed() - last);
      last = clock.elapsed();
    });

    dialogs.QueueOpenFile(pst.empty() ? u"/bench.pst" : QString::fromLocal8Bit(pst.c_str()).toStdU16String());
    window.OnBrowse();
    std::atomic<bool> done{false};
    std::thread walker;
    if (probe) timer.start();
    const qint64 start = clock.elapsed();
    const double guiCpuAtStart = testsupport::ThreadCpuSeconds();
    const double cpuAtStart = testsupport::CpuSeconds();
    last = start;
    if (pst.empty())
      walker = std::thread([&] { WalkShapedWorker(window, done); });
    else
      window.OnScan();
    // An idle event loop, as the program's own: it sleeps between events.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (pst.empty() ? done.load() : !window.ScanRunning()) loop.quit();
    });
    poll.start(probe ? 10 : 50);
    loop.exec();
    poll.stop();
    if (walker.joinable()) walker.join();
    // The last rows arrive after their short gathering delay. The loop sleeps
    // meanwhile (processEvents with a time limit would spin).
    QTimer::singleShot(2 * ItemListCtrl::kScannedRowsDelayMs + 20, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 took = clock.elapsed() - start;
    const double cpu = testsupport::CpuSeconds() - cpuAtStart;

    int items = 0;
    for (QTreeWidgetItemIterator it(window.findChild<QTreeWidget*>(QString::number(kFolderTree))); *it; ++it) ++items;
    const int rows = window.findChild<ItemListCtrl*>(QString::number(kItemList))->Model()->rowCount();
    const auto* throttle = window.findChild<PaintThrottle*>();
    const double guiCpu = testsupport::ThreadCpuSeconds() - guiCpuAtStart;
    std::printf(
        "scan: %lld ms, scan CPU %.3f s, longest GUI stall %lld ms, GUI thread CPU %.3f s, %d window paints; tree "
        "items %d (root included), list rows %d\n",
        static_cast<long long>(took), cpu, static_cast<long long>(worst), guiCpu, throttle ? throttle->Paints() : -1,
        items, rows);
  }
  platform::SetDialogs(nullptr);
  ClearRecordLists();
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  return 0;
}
