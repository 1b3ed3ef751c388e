#include "extract/export_handle.h"

#include <algorithm>
#include <new>
#include <utility>

#include "extract/folder_walk.h"
#include "platform/pause_gate.h"

int export_handle_initialize(export_handle_t** handle, char exportMode) {
  if (!handle || *handle) return -1;
  *handle = new (std::nothrow) export_handle_t();
  if (!*handle) return -1;
  (*handle)->exportMode = exportMode;
  return 1;
}

int export_handle_free(export_handle_t** handle) {
  if (!handle) return -1;
  delete *handle;
  *handle = nullptr;
  return 1;
}

int log_handle_initialize(log_handle_t** handle) {
  if (!handle || *handle) return -1;
  *handle = new (std::nothrow) log_handle_t();
  return *handle ? 1 : -1;
}

int log_handle_open(log_handle_t* handle, const char* filename) {
  if (!handle) return -1;
  if (!filename) return 1;  // no file name: nothing is opened, nothing logged
  handle->stream = std::fopen(filename, "a");
  return handle->stream ? 1 : -1;
}

int log_handle_close(log_handle_t* handle) {
  if (!handle) return -1;
  if (handle->stream) std::fclose(handle->stream);
  handle->stream = nullptr;
  return 0;
}

int log_handle_free(log_handle_t** handle) {
  if (!handle) return -1;
  if (*handle) log_handle_close(*handle);
  delete *handle;
  *handle = nullptr;
  return 1;
}

namespace {
int64_t g_embeddedItemsPerScan = 16384;
std::function<void(const platform::PauseGate&)> g_gateHook;
}  // namespace

void export_handle_set_pst_size(export_handle_t* handle, uint64_t pstSize) {
  constexpr uint64_t kAttachmentMargin = 16ull << 20;
  handle->pstSize = pstSize;
  handle->attachmentBytesLeft = pstSize + kAttachmentMargin;
  // Each real embedded item takes blocks of its own in the file: a big file
  // may hold more.
  handle->embeddedItemsLeftInScan = std::max<int64_t>(g_embeddedItemsPerScan, static_cast<int64_t>(pstSize / 4096));
}

namespace testing_hooks {
int64_t SetEmbeddedItemsPerScan(int64_t n) { return std::exchange(g_embeddedItemsPerScan, n); }
void SetGateHook(std::function<void(const platform::PauseGate&)> hook) { g_gateHook = std::move(hook); }
}  // namespace testing_hooks

bool export_handle_value_too_large(export_handle_t* handle, uint64_t size) {
  if (handle->pstSize == 0 || size <= handle->pstSize) return false;
  handle->oversizeSeen = true;
  return true;
}

bool export_handle_should_abort(export_handle_t* handle) {
  if (handle->gate && g_gateHook) g_gateHook(*handle->gate);
  if (handle->gate && !handle->gate->Pass()) {
    handle->halted = true;
    handle->abortFlag.store(1);
  }
  return handle->abortFlag.load() != 0;
}

int export_handle_export_file(export_handle_t* handle, libpff_file_t* file, const std::u16string& itemsPath) {
  if (!handle || !file) return -1;
  if (handle->exportMode != kExportModeItems) return -1;
  if (handle->abortFlag.exchange(0) != 0) return -1;
  const int result = export_handle_export_items(handle, file, itemsPath);
  handle->abortFlag.store(0);
  return result;
}

int export_handle_export_items(export_handle_t* handle, libpff_file_t* file, const std::u16string& path) {
  libpff_item_t* root = nullptr;
  if (libpff_file_get_root_folder(file, &root, nullptr) != 1) return -1;
  int count = 0;
  int result = libpff_item_get_number_of_sub_items(root, &count, nullptr) == 1 ? 1 : -1;
  if (result == 1 && count > 0)
    result = export_handle_export_sub_items(handle, root, path) == 1 ? 1 : -1;
  if (result == 1) {
    // The walk goes by the item tree; the hierarchy table may name folders
    // that damage took out of it.
    int folders = 0;
    if (libpff_folder_get_number_of_sub_folders(root, &folders, nullptr) == 1 && folders > count &&
        handle->abortFlag.load() == 0)
      handle->skipped.folders += std::min(folders - count, 1 << 20);
    export_handle_count_hidden(handle, root);
  }
  if (libpff_item_free(&root, nullptr) != 1) result = -1;
  return result;
}

uint32_t PstIdentifierOf(const export_handle_t* handle, libpff_item_t* item) {
  uint32_t identifier = 0;
  if (!handle || handle->embeddingDepth > 0) return 0;
  if (libpff_item_get_identifier(item, &identifier, nullptr) != 1) return 0;
  return identifier;
}
