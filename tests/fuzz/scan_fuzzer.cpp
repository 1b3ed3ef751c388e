// libFuzzer target: one whole scan of a PST file made of the input bytes,
// through the same driver the window and the converter use. Attachments go
// to the process's working directory, which is emptied after every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "extract/headless_scan_window.h"
#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "tests/fuzz/pst_input.h"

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
  PstInput input{"scan"};
  SilentDialogs dialogs;

  Setup() {
    if (!platform::WorkDir::Initialize()) std::abort();
    platform::SetDialogs(&dialogs);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  const std::filesystem::path& file = setup.input.Write(data, size);
  {
    HeadlessScanWindow window;
    ScanPstFile(window, platform::Utf8ToUtf16(file.string()), nullptr);
  }
  ClearRecordLists();
  platform::DeleteDirectoryTree(platform::WorkDir::Path() / "Attachments");
  return 0;
}
