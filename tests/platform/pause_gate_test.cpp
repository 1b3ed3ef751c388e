#include "platform/pause_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(PauseGate, WorkerWaitsWhileClosedAndGoesOnWhenOpened) {
  platform::PauseGate gate;
  std::atomic<int> passed{0};
  gate.Close();
  std::thread worker([&] {
    while (gate.Pass() && passed < 3) ++passed;
  });
  gate.WaitUntilParked([] { return false; }, [] { std::this_thread::yield(); });
  EXPECT_EQ(passed.load(), 0);
  gate.Open();
  worker.join();
  EXPECT_EQ(passed.load(), 3);
}

TEST(PauseGate, HaltReleasesAParkedWorkerForGood) {
  platform::PauseGate gate;
  std::atomic<bool> result{true};
  gate.Close();
  std::thread worker([&] { result = gate.Pass(); });
  gate.WaitUntilParked([] { return false; }, [] { std::this_thread::yield(); });
  gate.Halt();
  worker.join();
  EXPECT_FALSE(result.load());
  EXPECT_FALSE(gate.Pass()) << "every later pass is refused";
  gate.Reset();
  EXPECT_TRUE(gate.Pass());
}

TEST(PauseGate, WaitEndsWhenTheWorkerFinishesWithoutParking) {
  platform::PauseGate gate;
  std::atomic<bool> done{false};
  gate.Close();
  std::thread worker([&] { done = true; });
  gate.WaitUntilParked([&] { return done.load(); }, [] { std::this_thread::yield(); });
  worker.join();
  EXPECT_TRUE(done.load());
}
