// The steps of the window's workflow and what each does to the seven commands
// that change with them: the Browse..., Scan, Convert and Stop buttons and the
// menu items File > Open, File > Scan and File > Convert. Exit, Help > Content
// and Help > About are always enabled. The table is written once, in
// command_states.cpp; the window applies a step's row and nothing else
// enables or disables these commands.
#pragma once

#include <array>
#include <cstdint>

enum class Command : uint8_t { kBrowse, kScan, kConvert, kStop, kFileOpen, kFileScan, kFileConvert };
inline constexpr int kCommandCount = 7;

enum class WindowStep : uint8_t {
  kInitialised,
  kFileChosen,  // also after a failed scan, when its renewed selection chose a file
  kScanStarted,
  kScanDriverStarts,
  kScanSucceeded,
  kScanStopped,  // Stop answered Yes
  kStopPressed,  // whatever the answer, last
  kConversionStarted,  // the worker is about to start: the record lists are its own
  kConversionEnded,    // ended on its own or halted by Stop
};

enum class CommandChange : uint8_t { kKeep, kOn, kOff };
using CommandRow = std::array<CommandChange, kCommandCount>;  // in Command order
using CommandStates = std::array<bool, kCommandCount>;        // enabled, in Command order

const CommandRow& CommandChanges(WindowStep step);
// The states after `step` was applied to `states`.
CommandStates AfterStep(CommandStates states, WindowStep step);
