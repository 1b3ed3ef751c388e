#include "platform/crt_rand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(CrtRand, FollowsTheWindowsRuntimeSequenceOnEveryThread) {
  const std::vector<int> expected = {41, 18467, 6334, 26500, 19169};
  auto firstFive = [] {
    std::vector<int> v;
    for (int i = 0; i < 5; ++i) v.push_back(platform::CrtRand());
    return v;
  };
  std::vector<int> a, b;
  std::thread t1([&] { a = firstFive(); });
  t1.join();
  std::thread t2([&] { b = firstFive(); });
  t2.join();
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
}

TEST(CrtRand, StaysInFifteenBits) {
  platform::CrtSrand(12345);
  for (int i = 0; i < 100000; ++i) {
    const int v = platform::CrtRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 0x7FFF);
  }
}
