#include "app/main_dialog_state.h"

CVAZAdizodidDlg* g_mainDialog = nullptr;
std::u16string g_pstPath;
std::atomic<platform::Worker*> g_scanThread{nullptr};
std::atomic<platform::Worker*> g_convertThread{nullptr};
LoadIDialog* g_waitDialog = nullptr;
std::atomic<bool> g_conversionStarted{false};
