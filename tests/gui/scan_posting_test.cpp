// A scan reports far faster than a window can show: progress and scanned rows
// reach the GUI thread a bounded number of times, and the end state is exact.
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/paint_throttle.h"
#include "app/progress_bar_sink.h"
#include "preview/item_list.h"
#include "preview/item_list_columns.h"
#include "tests/gui/gui_test.h"

namespace {

using guitest::WaitFor;

// Positions from a worker, with a clock the test moves: 1 ms per ten messages,
// so 20,000 messages take 2 s of that clock however fast they really come.
TEST(ScanPostingTest, ProgressIsShownAtMostTwentyTimesASecondAndEndsExact) {
  constexpr int kMessages = 20000;
  QProgressBar bar;
  bar.setRange(0, kMessages);
  std::atomic<int64_t> now{0};
  ProgressBarSink sink(&bar, [&] { return now.load(); });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 1; i <= kMessages; ++i) {
      sink.SetPosition(i);
      if (i % 10 == 0) now += 1;
      // Slow enough that the GUI thread keeps up and could show every one.
      if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 60000));
  worker.join();
  now += ProgressBarSink::kMinIntervalMs;  // the last one's turn comes
  ASSERT_TRUE(WaitFor([&] { return bar.value() == kMessages; })) << "the bar shows " << bar.value();
  EXPECT_LE(sink.Posts(), kMessages / 10 / ProgressBarSink::kMinIntervalMs + 2);

  // On the bar's own thread a position shows at once.
  sink.SetPosition(7);
  EXPECT_EQ(bar.value(), 7);
}

TEST(ScanPostingTest, ScannedRowsArriveInBoundedBatchesAndAllOfThem) {
  constexpr int kRows = 20000;
  ItemListCtrl list;
  list.InstallColumns(InitialColumnSet());
  list.show();
  std::atomic<bool> done{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    for (int n = 1; n <= kRows; ++n) {
      std::array<Text, 10> columns;
      columns[1] = u"subject " + std::u16string(1, char16_t(u'0' + n % 10));
      list.PostScannedMessageRow(n, columns);
      if (n % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load() && list.Model()->rowCount() == kRows; }, 60000))
      << list.Model()->rowCount() << " rows";
  worker.join();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Each post waits its gathering delay on the GUI thread before the next
  // (a coarse timer may fire up to 5 % early).
  EXPECT_LE(list.ScannedRowPosts(), ms * 10 / (9 * ItemListCtrl::kScannedRowsDelayMs) + 2);
  const auto* model = list.Model();
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), QString::number(kRows)) << "newest on top";
  EXPECT_EQ(model->data(model->index(kRows - 1, 0)).toString(), "1");
  EXPECT_EQ(model->data(model->index(0, 3)).toString(), "subject 0");
}

// Records the value of the bar each time it is painted.
class PaintedValues : public QObject {
 public:
  explicit PaintedValues(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
  std::vector<int> values;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && event->type() == QEvent::Paint) values.push_back(bar_->value());
    return false;
  }

 private:
  QProgressBar* bar_;
};

// The bar repaints at once on every change of its value; the window paints
// it, and whatever else changed, at most once a turn while the throttle is
// active, and the last value shows in the end. Inactive, nothing is held.
TEST(ScanPostingTest, TheWindowPaintsAtMostOnceATurnWhileActiveAndEndsWithTheLastValue) {
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    QWidget window;
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setFixedSize(400, 20);
    (new QVBoxLayout(&window))->addWidget(bar);
    auto* throttle = new PaintThrottle(&window, [&] { return active; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(2 * PaintThrottle::kMinIntervalMs);  // the first paints are over
    PaintedValues painted(bar);
    const int paintsBefore = throttle->Paints();

    constexpr int kChanges = 400;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= kChanges; ++i) {
      bar->setValue(i % 100 + 1);  // a repaint at once, as the bar does
      bar->update();               // and a later one
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const qint64 ms = clock.elapsed();
    QTest::qWait(2 * PaintThrottle::kMinIntervalMs);
    ASSERT_FALSE(painted.values.empty());
    EXPECT_EQ(painted.values.back(), bar->value()) << "the last value is shown";
    const int paints = throttle->Paints() - paintsBefore;
    if (active) {
      // A coarse timer may fire up to 5 % early.
      EXPECT_LE(paints, ms * 10 / (9 * PaintThrottle::kMinIntervalMs) + 3);
      EXPECT_LE(painted.values.size(), static_cast<size_t>(paints));
    } else {
      EXPECT_GE(paints, kChanges) << "every change painted at once";
    }
  }
}

}  // namespace
