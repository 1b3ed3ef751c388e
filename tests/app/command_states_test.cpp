// The table of steps, applied along the usual paths, must give the window's
// states as the user meets them.
#include "app/command_states.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using W = WindowStep;

// Browse, Scan, Convert, Stop, File > Open, File > Scan, File > Convert.
std::string Shown(const CommandStates& s) {
  std::string out;
  for (bool on : s) out += on ? '1' : '0';
  return out;
}

TEST(CommandStates, StepsAlongTheUsualPathsGiveTheStatesTheUserMeets) {
  struct Case {
    const char* state;
    std::initializer_list<WindowStep> steps;
    const char* expected;
  } cases[] = {
      {"no file", {W::kInitialised}, "1000100"},
      {"file chosen", {W::kInitialised, W::kFileChosen}, "1100110"},
      {"scanning", {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts}, "0001000"},
      {"scanned",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded},
       "1011001"},
      {"scanned, another file chosen",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded, W::kFileChosen},
       "1101011"},
      {"scanned, Stop pressed",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded, W::kStopPressed},
       "1011001"},
      {"scan stopped",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanStopped, W::kStopPressed},
       "1000100"},
      {"converting",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded,
        W::kConversionStarted},
       "0001000"},
      {"converting, Stop pressed",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded,
        W::kConversionStarted, W::kStopPressed},
       "1001000"},
      {"converted",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded,
        W::kConversionStarted, W::kConversionEnded},
       "1011001"},
      {"converting, Stop pressed, another file chosen",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kScanSucceeded,
        W::kConversionStarted, W::kStopPressed, W::kConversionEnded, W::kFileChosen},
       "1101011"},
      {"scan failed, new file chosen",
       {W::kInitialised, W::kFileChosen, W::kScanStarted, W::kScanDriverStarts, W::kFileChosen},
       "0101010"},
  };
  for (const auto& c : cases) {
    CommandStates s{};
    for (WindowStep step : c.steps) s = AfterStep(s, step);
    EXPECT_EQ(Shown(s), c.expected) << c.state;
  }
}

}  // namespace
