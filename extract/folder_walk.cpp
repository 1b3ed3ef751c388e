#include "extract/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "extract/contact_export.h"
#include "extract/email_export.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "extract/scan_window.h"
#include "platform/mapi_tags.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace {

constexpr int32_t kDeepestShownLevel = 27;
constexpr int kProgressWrap = 100;

// A halted scan changes nothing more, not even the bar, on its way out.
void SetProgress(export_handle_t* handle, int position) {
  if (handle->window && !handle->halted) handle->window->Progress().SetPosition(position);
}

// Whether something of that name exists relative to the current directory.
bool ExistsOnDisk(const std::u16string& path) {
  struct stat st {};
  return lstat(platform::NativePath(path).c_str(), &st) == 0;
}

// Inserts the folder's tree item and its folder record (levels 1 to 27). A
// folder not shown leaves its level empty, so nothing below it is hung
// under an item of another folder.
void ShowFolder(export_handle_t* handle, const std::u16string& parentPath, const std::u16string& label) {
  ScanWindow* window = handle->window;
  if (!window) return;
  std::u16string parentText = ParentPathText(parentPath);
  const int32_t level = FolderLevel(parentText);
  if (level < 1 || level > kDeepestShownLevel) return;
  const TreeItemHandle parent = level == 1 ? window->RootItem() : handle->levelItems[level - 1];
  handle->levelItems[level] = nullptr;
  if (!parent || window->ConversionStarted()) return;
  const TreeItemHandle item = window->InsertFolderItem(parent, label);
  handle->levelItems[level] = item;
  if (!item) return;  // the window is going
  FolderRecord record;
  record.folderName = label;
  record.parentLabel = window->ItemLabel(parent);
  record.level = level;
  record.parentPath = std::move(parentText);
  record.parentTreeItem = parent;
  record.treeItem = item;
  AppendFolderRecord(std::move(record));
}

bool Ending(const export_handle_t* handle) { return handle->abortFlag.load() != 0; }

// Counts a folder or item the walk loses, unless the walk itself is ending.
void CountSkipped(export_handle_t* handle, bool folder) {
  if (Ending(handle)) return;
  ++(folder ? handle->skipped.folders : handle->skipped.items);
}

}  // namespace

void export_handle_count_hidden(export_handle_t* handle, libpff_item_t* folder) {
  constexpr uint32_t kNormalFolderType = 0x02;
  constexpr int kMostCounted = 1 << 20;
  if (Ending(handle)) return;
  uint32_t identifier = 0;
  if (libpff_item_get_identifier(folder, &identifier, nullptr) != 1 || (identifier & 0x1F) != kNormalFolderType) return;
  int folders = 0, messages = 0;
  if (libpff_folder_get_number_of_sub_folders(folder, &folders, nullptr) == 1 && folders == 0 &&
      pff::ItemBoolean(folder, 0, mapi::kSubfolders).value_or(false))
    ++handle->skipped.folders;
  const auto claimed = pff::Item32(folder, 0, mapi::kContentCount);
  if (claimed && libpff_folder_get_number_of_sub_messages(folder, &messages, nullptr) == 1 &&
      static_cast<int64_t>(static_cast<int32_t>(*claimed)) > messages) {
    const int64_t lost = std::min<int64_t>(static_cast<int32_t>(*claimed) - messages, kMostCounted);
    handle->skipped.items = static_cast<int>(std::min<int64_t>(INT32_MAX, handle->skipped.items + lost));
  }
}

int export_handle_export_sub_items(export_handle_t* handle, libpff_item_t* item, const std::u16string& path) {
  if (!handle || !item) return -1;
  int count = 0;
  if (libpff_item_get_number_of_sub_items(item, &count, nullptr) != 1) return -1;
  for (int i = 0; i < count; ++i) {
    if (export_handle_should_abort(handle)) return -1;
    pff::Item sub;
    if (libpff_item_get_sub_item(item, i, sub.Slot(), nullptr) != 1) {
      CountSkipped(handle, true);  // damaged: skip it (the root's sub-items are its folders)
      continue;
    }
    export_handle_export_item(handle, sub.get(), i, path);
    if (!sub.Free()) return -1;
  }
  return 1;
}

int export_handle_export_item(export_handle_t* handle, libpff_item_t* item, int itemIndex,
                              const std::u16string& path) {
  if (!handle || !item) return -1;
  uint8_t type = 0;
  if (libpff_item_get_type(item, &type, nullptr) != 1) {
    CountSkipped(handle, false);
    return 1;
  }
  const bool folder = type == LIBPFF_ITEM_TYPE_FOLDER;
  // Whatever one item throws (a value too large to hold, say) costs that
  // item, with what lies below it, and nothing else.
  int result = 1;
  try {
    switch (type) {
      case LIBPFF_ITEM_TYPE_APPOINTMENT:
        result = export_handle_export_appointment(handle, item, path, 2);
        break;
      case LIBPFF_ITEM_TYPE_CONTACT:
        result = export_handle_export_contact(handle, item, path, 7);
        break;
      case LIBPFF_ITEM_TYPE_EMAIL:
      case LIBPFF_ITEM_TYPE_EMAIL_SMIME:
        result = export_handle_export_email(handle, item, path);
        break;
      case LIBPFF_ITEM_TYPE_FOLDER:
        result = export_handle_export_folder(handle, item, itemIndex, path);
        break;
      default:
        break;  // activities, documents, meetings, notes, feeds, tasks and the rest
    }
  } catch (...) {
    CountSkipped(handle, folder);
    return folder ? -1 : 1;
  }
  if (result != 1) CountSkipped(handle, folder);
  return result;
}

int export_handle_export_folder(export_handle_t* handle, libpff_item_t* folder, int itemIndex,
                                const std::u16string& parentPath) {
  if (!handle || !folder) return -1;
  std::string name = pff::ItemUtf8(folder, 0, mapi::kDisplayName).value_or("");
  const std::string numbered = platform::Utf16ToUtf8(FolderNumberName(itemIndex));
  if (name.empty()) name = numbered;
  std::u16string path;
  if (export_handle_create_target_path(parentPath, name, &path) != 1) return -1;
  if (ExistsOnDisk(path) && export_handle_create_target_path(parentPath, numbered, &path) != 1) return -1;

  if (handle->abortFlag.load() != 0) return -1;
  ShowFolder(handle, parentPath, FolderNameOf(path));

  if (export_handle_export_sub_folders(handle, folder, path) == -1) return -1;
  // Messages that cannot even be counted are lost with the folder's contents.
  if (export_handle_export_sub_messages(handle, folder, path) == -1) CountSkipped(handle, true);
  export_handle_count_hidden(handle, folder);
  return 1;
}

int export_handle_export_sub_folders(export_handle_t* handle, libpff_item_t* folder, const std::u16string& path) {
  int count = 0;
  if (libpff_folder_get_number_of_sub_folders(folder, &count, nullptr) != 1) return -1;
  for (int i = 0; i < count; ++i) {
    SetProgress(handle, i);
    if (export_handle_should_abort(handle)) return -1;
    pff::Item sub;
    if (libpff_folder_get_sub_folder(folder, i, sub.Slot(), nullptr) != 1) {
      CountSkipped(handle, true);
      SetProgress(handle, 0);
      continue;  // damaged: skip it, not its siblings and the folder's messages
    }
    if (export_handle_export_folder(handle, sub.get(), i, path) != 1) CountSkipped(handle, true);
    if (!sub.Free()) return -1;
    SetProgress(handle, 0);
  }
  SetProgress(handle, 0);
  return 1;
}

int export_handle_export_sub_messages(export_handle_t* handle, libpff_item_t* folder, const std::u16string& path) {
  int count = 0;
  if (libpff_folder_get_number_of_sub_messages(folder, &count, nullptr) != 1) return -1;
  int step = 0;
  for (int i = 0; i < count; ++i) {
    SetProgress(handle, step);
    if (export_handle_should_abort(handle)) return -1;
    pff::Item message;
    if (libpff_folder_get_sub_message(folder, i, message.Slot(), nullptr) == 1) {
      export_handle_export_item(handle, message.get(), i, path);
      if (!message.Free()) return -1;
    } else {
      CountSkipped(handle, false);  // damaged: skip it and go on
    }
    if (step == kProgressWrap) step = 0;
    ++step;
  }
  SetProgress(handle, 0);
  return 1;
}
