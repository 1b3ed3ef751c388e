// The window's worker: waits that keep serving the job's calls to the GUI
// thread, the end told there once, and a destructor that never deadlocks
// with a job calling in.
#include "app/window_worker.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

using Until = WindowWorker::Until;

// A job that calls the GUI thread and waits for each answer, as the scan's
// tree insertions do, with a gate between calls.
struct CallingJob {
  QObject* gui;
  int calls;
  std::atomic<int> served{0};
  void operator()(platform::PauseGate& gate) {
    for (int i = 0; i < calls && gate.Pass(); ++i)
      QMetaObject::invokeMethod(
          gui, [this] { served += QThread::currentThread() == gui->thread(); }, Qt::BlockingQueuedConnection);
  }
};

TEST(WindowWorker, WaitServesTheJobsCallsAndTellsTheEndOnceOnTheGuiThread) {
  QObject gui;
  WindowWorker worker;
  CallingJob job{&gui, 200};
  int ends = 0;
  bool endOnGui = false;
  worker.Start(std::ref(job), [&] {
    ++ends;
    endOnGui = QThread::currentThread() == gui.thread();
  });
  worker.Wait(Until::kEnded);
  EXPECT_EQ(job.served.load(), 200);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(endOnGui);
  EXPECT_TRUE(worker.Idle());
  QCoreApplication::processEvents();  // the worker's own signal comes late
  EXPECT_EQ(ends, 1) << "told once";
}

TEST(WindowWorker, PausedJobIsWaitedForAtItsGateThenHaltedThere) {
  QObject gui;
  WindowWorker worker;
  CallingJob job{&gui, 1 << 30};
  bool halted = false;
  QObject::connect(&worker, &WindowWorker::halted, [&] { halted = true; });
  worker.Start(std::ref(job));
  worker.Pause();
  worker.Wait(Until::kParkedOrEnded);
  EXPECT_TRUE(worker.Core().Parked());
  const int served = job.served.load();
  worker.HaltAndWait();
  EXPECT_TRUE(halted);
  EXPECT_TRUE(worker.WasHalted());
  EXPECT_EQ(job.served.load(), served) << "nothing more after the gate";
}

TEST(WindowWorker, DestroyedWhileItsJobCallsInHaltsItWithoutDeadlockAndTellsNoEnd) {
  QObject gui;
  CallingJob job{&gui, 1 << 30};
  bool told = false;
  {
    auto worker = std::make_unique<WindowWorker>();
    worker->Start(std::ref(job), [&] { told = true; });
    while (job.served.load() < 10) QCoreApplication::processEvents();
  }
  EXPECT_FALSE(told);
}

// A wait inside a wait (a queued call that waits in turn) still ends: the
// signal wakes both.
TEST(WindowWorker, NestedWaitsBothEnd) {
  QObject gui;
  WindowWorker worker;
  CallingJob job{&gui, 50};
  bool innerDone = false;
  worker.Start(std::ref(job));
  QMetaObject::invokeMethod(
      &gui,
      [&] {
        worker.Wait(Until::kEnded);
        innerDone = true;
      },
      Qt::QueuedConnection);
  worker.Wait(Until::kEnded);  // the job's calls wait behind the inner wait's
  EXPECT_TRUE(innerDone);
}

}  // namespace
