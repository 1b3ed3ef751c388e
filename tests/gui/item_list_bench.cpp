// Benchmark, not a test: how the item list copes with 100,000 rows.
//   item_list_bench [rows]
// 1. A fill of one folder holding every mail record (a click on it).
// 2. The same number of scanned rows added at the top from a worker thread,
//    as fast as it can post them.
// For each: the time until every row is shown, and the longest time the GUI
// thread went without serving its event loop (a 5 ms timer measures it).
#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "extract/records.h"
#include "preview/item_list.h"

namespace {

struct Stall {
  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  QTimer timer;
  Stall() {
    clock.start();
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      worst = std::max(worst, now - last);
      last = now;
    });
    timer.start();
  }
};

template <class Done>
qint64 RunUntil(Done done, Stall& stall) {
  QElapsedTimer t;
  t.start();
  stall.last = stall.clock.elapsed();
  stall.worst = 0;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  loop.exec();
  return t.elapsed();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  for (int i = 0; i < rows; ++i)
    AppendMailRecord({u"Inbox", u"a@example.com", u"Ann Example", u"Bob ;", u"Subject " + std::u16string(20, u'x'),
                      u"Jan 05, 2010 14:03:11", u"Jan 05, 2010 14:03:11", u"Jan 05, 2010 14:03:11", u"1024  Bytes",
                      u"Read", u"Normal", u"None", u"Normal", StoreBody(u""), u"", BodyKind::kPlainText, u"\\Inbox",
                      NextRecordNumber()});
  ItemListCtrl list;
  list.InstallColumns(InitialColumnSet());
  list.resize(900, 300);
  list.show();
  Stall stall;

  list.StartItemListFill(u"Inbox");
  const qint64 fill = RunUntil([&] { return !list.FillPending(); }, stall);
  std::printf("fill of %d rows: %lld ms, longest GUI stall %lld ms\n", list.Model()->rowCount(),
              static_cast<long long>(fill), static_cast<long long>(stall.worst));

  list.DeleteAllRows();
  std::atomic<bool> posted{false};
  std::thread scan([&] {
    std::array<Text, 10> columns;
    columns.fill(u"text");
    for (int i = 0; i < rows; ++i) list.PostScannedMessageRow(i + 1, columns);
    posted = true;
  });
  const qint64 top = RunUntil([&] { return posted.load() && list.Model()->rowCount() == rows; }, stall);
  scan.join();
  std::printf("%d scanned rows on top: %lld ms, longest GUI stall %lld ms\n", list.Model()->rowCount(),
              static_cast<long long>(top), static_cast<long long>(stall.worst));
  list.CancelFill();
  ClearRecordLists();
  return 0;
}
