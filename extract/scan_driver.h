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

// The box shown after "Analysis completed" when the walk left something out,
// naming how many folders, items and attachments could not be read.
std::u16string SkippedText(const SkippedCounts& skipped);

// Succeeds when the whole file was walked; fails when it could not be opened
// or walked, or was halted by the gate (a halted scan shows nothing and
// changes nothing more). A success that skipped anything shows SkippedText
// after "Analysis completed". The file and every handle are released on
// every path. Attachment files are made by `files` (the real file system
// when null). Only a regular file is opened.
ScanResult ScanPstFile(ScanWindow& window, const std::u16string& pstPath, platform::PauseGate* gate,
                       platform::FileMaker* files = nullptr);
