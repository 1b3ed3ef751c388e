// engine-scan-bench FILE.pst: scans a PST headless, as the scan worker does,
// and prints the time and what the scan produced. A measurement, not a test:
//   make-pst bench big.pst --folders 2000 --messages 100000
//   engine-scan-bench big.pst
#include <chrono>
#include <cstdio>

#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "tests/support/cpu_seconds.h"
#include "tests/support/fake_scan_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine-scan-bench FILE.pst\n");
    return 2;
  }
  std::string error;
  if (!platform::WorkDir::Initialize(&error)) {
    std::fprintf(stderr, "engine-scan-bench: %s\n", error.c_str());
    return 1;
  }
  platform::ScriptedDialogs dialogs;
  platform::SetDialogs(&dialogs);
  testsupport::FakeScanWindow window;
  const auto start = std::chrono::steady_clock::now();
  const double cpuAtStart = testsupport::CpuSeconds();
  const ScanResult result = ScanPstFile(window, platform::Utf8ToUtf16(argv[1]), nullptr);
  const double cpu = testsupport::CpuSeconds() - cpuAtStart;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("scan %s in %.2f s, scan CPU %.3f s: %zu folders, %zu mails, %zu contacts, %zu appointments, %zu rows\n",
              result.succeeded ? "succeeded" : "failed", seconds, cpu, g_folderRecords.Count(), g_mailRecords.Count(),
              g_contactRecords.Count(), g_appointmentRecords.Count(), window.Rows().size());
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  platform::SetDialogs(nullptr);
  ClearRecordLists();
  return result.succeeded ? 0 : 1;
}
