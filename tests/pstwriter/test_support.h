// Shared pieces of the reader checks: temporary files, running tools.
#pragma once

#include <string>

namespace pstw::testing {

// A fresh directory under the test temp dir, removed at exit.
std::string tempDir(const std::string& name);
// Runs a shell command; returns its exit status and fills `output` with
// stdout and stderr.
int run(const std::string& command, std::string* output = nullptr);
// Quotes a path for the shell.
std::string quote(const std::string& s);

}  // namespace pstw::testing
