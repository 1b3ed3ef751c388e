#include "app/command_states.h"

namespace {

constexpr CommandChange _ = CommandChange::kKeep;
constexpr CommandChange on = CommandChange::kOn;
constexpr CommandChange off = CommandChange::kOff;

struct StepRow {
  WindowStep step;
  CommandRow changes;
};

// clang-format off
constexpr StepRow kTable[] = {
  //                                Browse Scan Convert Stop Open  FScan FConvert
  {WindowStep::kInitialised,       {on,    off, off,    off, on,   off,  off}},
  {WindowStep::kFileChosen,        {_,     on,  off,    _,   _,    on,   _  }},
  {WindowStep::kScanStarted,       {off,   _,   _,      on,  off,  off,  _  }},
  {WindowStep::kScanDriverStarts,  {_,     off, _,      _,   _,    _,    _  }},
  {WindowStep::kScanSucceeded,     {on,    _,   on,     _,   _,    _,    on }},
  {WindowStep::kScanStopped,       {on,    _,   _,      off, on,   _,    _  }},
  {WindowStep::kStopPressed,       {on,    _,   _,      _,   _,    _,    _  }},
  // Nothing may clear the lists under the conversion; Stop and Exit stay.
  {WindowStep::kConversionStarted, {off,   off, off,    on,  off,  off,  off}},
  // Back to the states of a finished scan.
  {WindowStep::kConversionEnded,   {on,    _,   on,     _,   _,    _,    on }},
};
// clang-format on

}  // namespace

const CommandRow& CommandChanges(WindowStep step) {
  for (const StepRow& row : kTable)
    if (row.step == step) return row.changes;
  static constexpr CommandRow kNone{};
  return kNone;
}

CommandStates AfterStep(CommandStates states, WindowStep step) {
  const CommandRow& row = CommandChanges(step);
  for (int c = 0; c < kCommandCount; ++c)
    if (row[c] != CommandChange::kKeep) states[c] = row[c] == CommandChange::kOn;
  return states;
}
