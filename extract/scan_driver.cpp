#include "extract/scan_driver.h"

#include <libpff.h>

#include <memory>
#include <optional>

#include "extract/app_texts.h"
#include "extract/export_handle.h"
#include "extract/pst_header.h"
#include "extract/scan_window.h"
#include "platform/native_path.h"
#include "platform/pause_gate.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"

namespace {

constexpr char16_t kNotPstText[] = u"This is not a valid PST File";
constexpr char16_t kOpenFailedText[] =
    u"Please check file use in another proess or File is highly corrupted! Please select another file OR "
    u"contact support team..";
constexpr char16_t kExportFailedText[] =
    u"Scanning process failed! Please select another file OR contact support team..";
constexpr char16_t kCompletedText[] = u"Analysis completed";

void ShowInformation(const char16_t* text) {
  platform::MessageBox box;
  box.text = text;
  box.caption = kAppCaption;
  box.icon = platform::BoxIcon::Information;
  box.owner = platform::BoxOwner::None;
  box.systemModal = true;
  platform::Dialogs().ShowMessage(box);
}

// Releases whatever the driver holds, on every way out.
struct ScanResources {
  log_handle_t* log = nullptr;
  export_handle_t* handle = nullptr;
  libpff_file_t* file = nullptr;
  bool open = false;

  ~ScanResources() {
    if (open) libpff_file_close(file, nullptr);
    if (file) libpff_file_free(&file, nullptr);
    if (handle) export_handle_free(&handle);
    if (log) {
      log_handle_close(log);
      log_handle_free(&log);
    }
  }
};

bool Halted(platform::PauseGate* gate) { return gate && !gate->Pass(); }

// Opens through libpff after the program's own header check, and the very
// file that was checked: the path may name another one by now.
// Nothing unless libpff opened it.
std::optional<platform::HeldFile> OpenPst(ScanResources& r, const std::u16string& pstPath) {
  std::optional<platform::HeldFile> held = platform::HeldFile::Open(platform::NativePath(pstPath));
  if (!held) return std::nullopt;
  switch (CheckPstHeader(*held)) {
    case PstHeaderCheck::NotPff:
      return std::nullopt;
    case PstHeaderCheck::NotPstFile:
      ShowInformation(kNotPstText);
      return std::nullopt;
    case PstHeaderCheck::Ok:
      break;
  }
  if (!r.file) return std::nullopt;
  r.open = libpff_file_open(r.file, held->ReopenPath().c_str(), libpff_get_access_flags_read(), nullptr) == 1;
  if (!r.open) return std::nullopt;
  return held;
}

}  // namespace

std::u16string SkippedText(const SkippedCounts& skipped) {
  const auto n = [](int count) { return platform::Utf8ToUtf16(std::to_string(count)); };
  return u"Some parts of pst file are damaged and could not be read! Skipped folders: " + n(skipped.folders) +
         u", items: " + n(skipped.items) + u", attachments: " + n(skipped.attachments);
}

ScanResult ScanPstFile(ScanWindow& window, const std::u16string& pstPath, platform::PauseGate* gate,
                       platform::FileMaker* files) {
  window.ScanDriverStarting();
  ScanResult result;

  const std::u16string itemsPath = kExportBase;
  ScanResources r;
  // A failure here (out of memory) surfaces as an open or export failure below.
  if (log_handle_initialize(&r.log) == 1) log_handle_open(r.log, nullptr);
  export_handle_initialize(&r.handle, kExportModeItems);
  if (libpff_file_initialize(&r.file, nullptr) != 1) r.file = nullptr;
  if (r.file) libpff_file_set_ascii_codepage(r.file, kAsciiCodepage, nullptr);

  const std::optional<platform::HeldFile> opened = OpenPst(r, pstPath);
  if (Halted(gate)) return result;
  if (!opened) {
    ShowInformation(kOpenFailedText);
    if (Halted(gate)) return result;
    window.ScanFailed();
    return result;
  }
  window.PstOpened(*opened);
  const auto pstSize = static_cast<uint64_t>(opened->Status().st_size);

  int exported = -1;
  if (r.handle) {
    r.handle->window = &window;
    r.handle->gate = gate;
    if (files) r.handle->files = files;
    export_handle_set_pst_size(r.handle, pstSize);
    exported = export_handle_export_file(r.handle, r.file, itemsPath);
    result.skipped = r.handle->skipped;
    if (r.handle->halted) return result;
  }
  if (exported != 1) {
    if (Halted(gate)) return result;
    ShowInformation(kExportFailedText);
    if (Halted(gate)) return result;
    window.ScanFailed();
    return result;
  }

  r.open = libpff_file_close(r.file, nullptr) != 0;  // 0 is success here
  if (Halted(gate)) return result;
  ShowInformation(kCompletedText);
  if (Halted(gate)) return result;
  if (result.skipped.any()) {
    const std::u16string skipped = SkippedText(result.skipped);
    ShowInformation(skipped.c_str());
    if (Halted(gate)) return result;
  }
  window.ScanSucceeded();
  result.succeeded = true;
  return result;
}
