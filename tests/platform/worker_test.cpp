#include "platform/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using Until = platform::Worker::Until;

// A job of `items` items with a gate before each; records what it did.
struct CountingJob {
  std::atomic<int> done{0};
  std::atomic<bool> finished{false};
  void operator()(platform::PauseGate& gate, int items) {
    for (int i = 0; i < items; ++i) {
      if (!gate.Pass()) return;
      ++done;
    }
    finished = true;
  }
};

TEST(Worker, RunsAJobToItsEndAndSignalsTheEnd) {
  std::atomic<int> signals{0};
  platform::Worker worker([&] { ++signals; });
  CountingJob job;
  EXPECT_EQ(worker.Start([&](platform::PauseGate& g) { job(g, 5); }), 1);
  worker.Wait(Until::kEnded);
  EXPECT_FALSE(worker.Running());
  EXPECT_TRUE(job.finished.load());
  EXPECT_FALSE(worker.WasHalted());
  worker.Join();
  EXPECT_EQ(signals.load(), 1);
  EXPECT_EQ(worker.Start([](platform::PauseGate&) {}), 2) << "one worker, many runs";
  worker.Wait(Until::kEnded);
}

// Paused, the job stops at its next gate; the owner learns it by a signal,
// then halts it there or lets it go on.
TEST(Worker, PausedJobParksAndIsThenHaltedOrResumed) {
  for (const bool halt : {true, false}) {
    SCOPED_TRACE(halt ? "halted" : "resumed");
    std::mutex m;
    std::vector<bool> parkedAtSignal;
    platform::Worker* self = nullptr;
    platform::Worker worker([&] {
      std::lock_guard lock(m);
      parkedAtSignal.push_back(self->Parked());
    });
    self = &worker;
    CountingJob job;
    std::atomic<bool> mayStart{false};
    worker.Pause();  // before the first gate: Start opens the gate again
    worker.Start([&](platform::PauseGate& g) {
      while (!mayStart) std::this_thread::yield();
      job(g, 3);
    });
    worker.Pause();
    mayStart = true;
    worker.Wait(Until::kParkedOrEnded);
    ASSERT_TRUE(worker.Parked());
    EXPECT_EQ(job.done.load(), 0) << "parked at the first gate";
    if (halt)
      worker.Halt();
    else
      worker.Resume();
    worker.Wait(Until::kEnded);
    EXPECT_EQ(worker.WasHalted(), halt);
    EXPECT_EQ(job.done.load(), halt ? 0 : 3);
    EXPECT_EQ(job.finished.load(), !halt);
    worker.Join();
    std::lock_guard lock(m);
    EXPECT_EQ(parkedAtSignal, (std::vector<bool>{true, false})) << "one signal parked, one ended";
  }
}

TEST(Worker, DestructorHaltsARunningJob) {
  CountingJob job;
  {
    platform::Worker worker;
    worker.Start([&](platform::PauseGate& g) { job(g, 1 << 30); });
    while (job.done.load() == 0) std::this_thread::yield();
  }
  EXPECT_FALSE(job.finished.load());
}

}  // namespace
