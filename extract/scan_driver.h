// One scan of a PST file: open it read-only through libpff, walk it, close it.
// Runs on the scan worker; tells the window what to show through ScanWindow
// and asks the user through the dialog service.
#pragma once

#include <string>

class ScanWindow;
namespace platform {
class PauseGate;
}

// 1 when the scan succeeded, 0 when it failed or was halted by the gate (a
// halted scan shows nothing and changes nothing more). The file and every
// handle are released on every path.
int ScanPstFile(ScanWindow& window, const std::u16string& pstPath, platform::PauseGate* gate);
