#include "platform/crt_rand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The first values of the Windows runtime's rand() after srand(1), as that
// runtime gives them; the 2nd, 4th, 5th and 10th need the top bit of the
// state's upper half masked away.
const std::vector<int> kRuntimeSequence = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

std::vector<int> Draw(size_t n) {
  std::vector<int> v;
  for (size_t i = 0; i < n; ++i) v.push_back(platform::CrtRand());
  return v;
}

TEST(CrtRand, FollowsTheWindowsRuntimeSequenceOnEveryThread) {
  std::vector<int> a, b;
  std::thread t1([&] { a = Draw(kRuntimeSequence.size()); });
  t1.join();
  std::thread t2([&] { b = Draw(kRuntimeSequence.size()); });
  t2.join();
  EXPECT_EQ(a, kRuntimeSequence);
  EXPECT_EQ(b, kRuntimeSequence);
}

TEST(CrtRand, SeedingWithOneStartsTheSequenceAgain) {
  std::thread t([] {
    Draw(7);
    platform::CrtSrand(1);
    EXPECT_EQ(Draw(kRuntimeSequence.size()), kRuntimeSequence);
  });
  t.join();
}
