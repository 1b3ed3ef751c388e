// Process-wide state shared by the main window and its workers.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class CVAZAdizodidDlg;
class LoadIDialog;
namespace platform {
class Worker;
}

// The main window, from its construction to its destruction. GUI thread only:
// workers reach the window through the ScanWindow they were given.
extern CVAZAdizodidDlg* g_mainDialog;
// The chosen PST file's full path. GUI thread only; a scan takes a copy.
extern std::u16string g_pstPath;
// The running scan worker; null before the first scan and once it has ended.
extern std::atomic<platform::Worker*> g_scanThread;
// The running conversion worker; null while none runs.
extern std::atomic<platform::Worker*> g_convertThread;
// The wait window shown while the PST file is being opened. GUI thread only.
extern LoadIDialog* g_waitDialog;
// Set once a conversion has been started; while set, a scan adds no folders.
extern std::atomic<bool> g_conversionStarted;
