// Benchmark, not a test: how long the window thread stalls while items are
// previewed.
//   preview_bench [rows]
// 1. One mail each with a 1 MB HTML, 1 MB plain, 1 MB RTF, 5 MB HTML and
//    20 MB plain body, selected in the list: the time until the page is
//    shown (and a second more for its layout), and the longest time the
//    window thread went without serving its event loop (a 2 ms timer
//    measures it).
// 2. The Down key held over a folder of small mails (10,000 by default),
//    one press every 2 ms: the time to reach the last row and the longest
//    stall.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "extract/records.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "preview/explorer.h"
#include "preview/item_list.h"

namespace {

// Notes the longest single event and what it went to, to say where a stall is.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    if (depth_++ > 0) {
      const bool r = QApplication::notify(receiver, event);
      --depth_;
      return r;
    }
    QElapsedTimer t;
    t.start();
    const int type = event->type();
    const QString name = QString::fromLatin1(receiver->metaObject()->className());
    const bool r = QApplication::notify(receiver, event);
    --depth_;
    if (t.elapsed() > longest) {
      longest = t.elapsed();
      what = name + " event " + QString::number(type);
    }
    return r;
  }
  qint64 longest = 0;
  QString what;

 private:
  int depth_ = 0;
};

struct Stall {
  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  QTimer timer;
  Stall() {
    clock.start();
    timer.setInterval(2);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      worst = std::max(worst, now - last);
      last = now;
    });
    timer.start();
  }
  void Reset() {
    last = clock.elapsed();
    worst = 0;
    if (auto* app = dynamic_cast<TimedApplication*>(QCoreApplication::instance())) app->longest = 0;
  }
  static QString Where() {
    auto* app = dynamic_cast<TimedApplication*>(QCoreApplication::instance());
    return app ? QString::number(app->longest) + " ms in " + app->what : QString();
  }
};

// Runs `start` from the event loop, then serves it until `done` holds and
// `settleMs` more have passed. Returns the time until `done`.
qint64 Measure(Stall& stall, const std::function<void()>& start, const std::function<bool()>& done,
               int settleMs) {
  QEventLoop loop;
  QElapsedTimer t;
  qint64 doneAt = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (doneAt < 0 && done()) doneAt = t.elapsed();
    if (doneAt >= 0 && t.elapsed() >= doneAt + settleMs) loop.quit();
  });
  QTimer::singleShot(0, [&] {
    stall.Reset();
    t.start();
    start();
    poll.start(1);
  });
  loop.exec();
  return doneAt;
}

void AddMail(const std::u16string& folder, const std::u16string& subject, std::u16string body, int32_t kind) {
  AppendMailRecord({folder, u"a@example.com", u"Ann", u"Bob ;", subject, u"Jan 05, 2010 14:03:11", u"None", u"",
                    u" ", u"Read", u"Normal", u"None", u"High", StoreBody(body), u"", static_cast<BodyKind>(kind),
                    u"\\" + folder, NextRecordNumber()});
}

std::u16string Repeat(const std::u16string& piece, size_t chars, const std::u16string& head = u"",
                      const std::u16string& tail = u"") {
  std::u16string s = head;
  s.reserve(chars + piece.size() + tail.size());
  while (s.size() < chars) s += piece;
  return s + tail;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  platform::WorkDir::Initialize();
  platform::ScriptedDialogs dialogs;
  platform::SetDialogs(&dialogs);
  {
    const size_t MB = 1 << 20;
    const std::u16string para = u"<p>Paragraph with <b>bold</b> words and a <a href=\"http://x/\">link</a>.</p>\n";
    const std::u16string line = u"A line of a long plain-text body, with <markup> that stays text.\n";
    struct Big {
      const char* name;
      std::u16string body;
      int32_t kind;
    } bigs[] = {
        {"1 MB HTML", Repeat(para, MB, u"<html><body>", u"</body></html>"), 2},
        {"1 MB plain", Repeat(line, MB), 0},
        {"1 MB RTF", Repeat(u"{\\b bold} words and \\'e9 escapes\\par\n", MB, u"{\\rtf1\\ansi{\\fonttbl{\\f0 A;}}", u"}"), 1},
        {"5 MB HTML", Repeat(para, 5 * MB, u"<html><body>", u"</body></html>"), 2},
        {"20 MB plain", Repeat(line, 20 * MB), 0},
    };
    for (auto& b : bigs) AddMail(u"Big", std::u16string(b.name, b.name + std::char_traits<char>::length(b.name)),
                                 std::move(b.body), b.kind);
    for (int i = 0; i < rows; ++i)
      AddMail(u"Many", u"Mail " + std::u16string(u"") + static_cast<char16_t>(u'0' + i % 10),
              i % 2 ? Repeat(para, 2048, u"<html><body>", u"</body></html>") : Repeat(line, 2048), i % 2 ? 2 : 0);

    CVAZAdizodidDlg window;
    window.show();
    auto* list = window.findChild<ItemListCtrl*>(QString::number(kItemList));
    auto* preview = window.findChild<CExplorer1*>(QStringLiteral("1012"));
    Stall stall;
    QTest::qWait(200);

    Measure(stall, [&] { list->StartItemListFill(u"Big"); }, [&] { return !list->FillPending(); }, 100);
    std::printf("%-12s %10s %12s\n", "body", "shown (ms)", "stall (ms)");
    for (int row = 0; row < list->Model()->rowCount(); ++row) {
      bool shown = false;
      const auto c = QObject::connect(preview, &CExplorer1::pageShown, [&] { shown = !preview->Loading(); });
      const qint64 ms = Measure(
          stall,
          [&] {
            ItemListModel* m = list->Model();
            list->selectionModel()->setCurrentIndex(m->index(row, 2), QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
          },
          [&] { return shown; }, 1000);
      QObject::disconnect(c);
      std::printf("%-12s %10lld %12lld   (longest event %s)\n", bigs[row].name, ms, stall.worst,
                  qPrintable(Stall::Where()));
    }

    Measure(stall, [&] { list->StartItemListFill(u"Many"); }, [&] { return !list->FillPending(); }, 100);
    list->setFocus();
    list->selectionModel()->setCurrentIndex(list->Model()->index(0, 2),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] { QTest::keyClick(list, Qt::Key_Down); });
    const qint64 ms = Measure(
        stall, [&] { press.start(2); }, [&] { return list->currentIndex().row() == rows - 1; }, 100);
    press.stop();
    std::printf("Down key over %d rows: %lld ms, stall %lld ms   (longest event %s)\n", rows, ms, stall.worst,
                qPrintable(Stall::Where()));
  }
  platform::SetDialogs(nullptr);
  ClearRecordLists();
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  return 0;
}
