// libFuzzer target: one whole scan of a PST file made of the input bytes,
// through the same driver the window and the converter use. The input is
// written to a file (the engine opens files by path) in a private
// directory; attachments go to the process's working directory, which is
// emptied after every input. (The current directory is left alone: the
// corpus paths libFuzzer is given may be relative to it.)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "extract/headless_scan_window.h"
#include "extract/message_parts.h"
#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"

namespace {

// Answers every box at once and keeps nothing.
class SilentDialogs : public platform::UserDialogs {
 public:
  platform::BoxAnswer ShowMessage(const platform::MessageBox& box) override {
    return box.buttons == platform::BoxButtons::YesNo ? platform::BoxAnswer::No : platform::BoxAnswer::Ok;
  }
  std::optional<std::u16string> OpenFile(const platform::OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::u16string> BrowseFolder(const platform::BrowseFolderRequest&) override { return std::nullopt; }
};

struct Setup {
  std::filesystem::path input;
  SilentDialogs dialogs;

  Setup() {
    char pattern[] = "/tmp/qpm-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    const std::filesystem::path dir = made;
    setenv("TMPDIR", made, 1);
    if (!platform::WorkDir::Initialize()) std::abort();
    input = dir / "input.pst";
    platform::SetDialogs(&dialogs);
    // Smaller bounds than a real scan's, so an input that loops is cheap and
    // the fuzzer gets on with others; the bounds' code runs all the same.
    testing_hooks::SetEmbeddedItemsPerMessage(64);
    testing_hooks::SetEmbeddedItemsPerScan(256);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  {
    std::ofstream out(setup.input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    HeadlessScanWindow window;
    ScanPstFile(window, platform::Utf8ToUtf16(setup.input.string()), nullptr);
  }
  ClearRecordLists();
  platform::DeleteDirectoryTree(platform::WorkDir::Path() / "Attachments");
  return 0;
}
