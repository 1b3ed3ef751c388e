// One scan of a PST file: open it read-only through libpff, walk it, close it.
// Runs on the scan worker; tells the window what to show through ScanWindow
// and asks the user through the dialog service.
#pragma once

#include <string>

#include "extract/export_handle.h"

class ScanWindow;
namespace platform {
class FileMaker;
class PauseGate;
}

struct ScanResult {
  bool succeeded = false;
  // What the walk left out on its way, also when it failed or was halted.
  SkippedCounts skipped;
};

// Succeeds when the whole file was walked; fails when it could not be opened
// or walked, or was halted by the gate (a halted scan shows nothing and
// changes nothing more). The file and every handle are released on every
// path. Attachment files are made by `files` (the real file system when
// null).
ScanResult ScanPstFile(ScanWindow& window, const std::u16string& pstPath, platform::PauseGate* gate,
                       platform::FileMaker* files = nullptr);
