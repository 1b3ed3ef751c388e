// quarnel-pst2msg: the headless converter. Scans a PST file with the engine
// and converts it with the conversion job into the tree the window makes.
//
//   quarnel-pst2msg [--quiet] FILE.pst DESTDIR
//
// Prints the output root, progress on standard error (a bar with counts on a
// terminal) and a summary, with what the scan could not read from a damaged
// file. Exit codes: 0 everything written, 1 some items failed (each listed
// with its reason) or the scan skipped something, 2 bad usage or a file that
// cannot be scanned (with the engine's message).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/status.h"

namespace cli {

inline constexpr int kExitAllWritten = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

struct Pst2MsgEnvironment {
  // Makes the messaging component creatable.
  std::function<platform::Status()> registerComponent;
  // Whether standard error is a terminal (the bar is drawn only then).
  bool errIsTerminal = false;
};

int RunPst2Msg(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const Pst2MsgEnvironment& env);

std::string Usage();

}  // namespace cli
