// Attachments become files under the attachment directory of the private
// working directory. Their names come from the PST and are not trusted: each
// is put through the file-name rule and the leaf-name rule, and never allowed
// to replace what an earlier attachment wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "extract/folder_walk.h"
#include "extract/message_parts.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "platform/mapi_tags.h"
#include "platform/native_path.h"
#include "platform/safe_names.h"
#include "platform/text.h"

namespace {

constexpr int kMaxTargetNumber = 1 << 20;
constexpr int kMaxEmbeddingDepth = 64;
int g_embeddedItemsPerMessage = 1024;
// Left free on the attachment directory's file system for everything else.
constexpr uint64_t kFreeSpaceReserve = 16ull << 20;

// One level of embedding, on the path for as long as it lives, also when the
// export below it throws.
class EmbeddingLevel {
 public:
  EmbeddingLevel(export_handle_t* handle, const export_handle_t::EmbeddedKey& key) : handle_(handle) {
    ++handle_->embeddingDepth;
    handle_->embeddingPath.push_back(key);
  }
  ~EmbeddingLevel() {
    --handle_->embeddingDepth;
    handle_->embeddingPath.pop_back();
  }
  EmbeddingLevel(const EmbeddingLevel&) = delete;
  EmbeddingLevel& operator=(const EmbeddingLevel&) = delete;

 private:
  export_handle_t* handle_;
};

std::optional<export_handle_t::EmbeddedKey> KeyOf(libpff_item_t* item) {
  export_handle_t::EmbeddedKey key;
  if (libpff_item_get_identifier(item, &key.identifier, nullptr) != 1) return std::nullopt;
  key.messageSize = pff::Item32(item, 0, mapi::kMessageSize);
  if (libpff_item_get_number_of_entries(item, &key.values, nullptr) != 1) key.values = 0;
  return key;
}

std::u16string GeneratedName(int attachmentIndex) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Attachment%05d", attachmentIndex + 1);
  return platform::Utf8ToUtf16(buffer);
}

bool IsRealDirectory(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A new file or directory named `leaf` that no earlier attachment holds:
// dir\leaf when free, else dir\~n\leaf for the first n where it is free.
// ("~" never survives the file-name rule, so no attachment takes "~n".)
// For a file, `file` gets it open for writing, made by handle->files.
bool ClaimTarget(export_handle_t* handle, const std::u16string& dir, const std::u16string& leaf, bool directory,
                 std::u16string* path, std::unique_ptr<platform::WritableFile>* file) {
  auto create = [&](const std::u16string& candidate) -> int {  // 1 made, 0 taken, -1 failed
    const auto native = platform::NativePath(candidate);
    if (directory) {
      if (mkdir(native.c_str(), 0700) == 0) return 1;
      return errno == EEXIST ? 0 : -1;
    }
    const platform::Status made = handle->files->Create(native, file);
    if (made.ok()) return 1;
    return made.kind() == platform::Status::Kind::kExists ? 0 : -1;
  };
  std::u16string candidate = dir + u'\\' + leaf;
  int made = create(candidate);
  if (made == 1) {
    *path = std::move(candidate);
    return true;
  }
  if (made < 0) return false;
  int& next = handle->targetNumbers[leaf];
  for (int n = std::max(next, 1); n < kMaxTargetNumber; ++n) {
    const std::u16string sub = dir + u"\\~" + platform::Utf8ToUtf16(std::to_string(n));
    const auto nativeSub = platform::NativePath(sub).string();
    if (mkdir(nativeSub.c_str(), 0700) != 0) {
      if (errno != EEXIST) return false;
      if (!IsRealDirectory(nativeSub)) continue;
    }
    candidate = sub + u'\\' + leaf;
    made = create(candidate);
    if (made == 1) {
      next = n + 1;
      *path = std::move(candidate);
      return true;
    }
    if (made < 0) return false;
  }
  return false;
}

// Whether an attachment of `size` bytes may be written: real for this file,
// within the scan's byte budget, and with room on the disk.
bool FitsTheScan(export_handle_t* handle, const std::u16string& directory, uint64_t size) {
  if (export_handle_value_too_large(handle, size)) return false;
  if (size > handle->attachmentBytesLeft) return false;
  if (size == 0) return true;
  const auto free = handle->files->FreeBytes(platform::NativePath(directory));
  return !free || *free >= size + kFreeSpaceReserve;
}

bool CopyData(libpff_item_t* attachment, size64_t size, platform::WritableFile& file) {
  if (size == 0) return true;
  if (libpff_attachment_data_seek_offset(attachment, 0, SEEK_SET, nullptr) != 0) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<size64_t>(size, 1 << 20)));
  size64_t left = size;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<size64_t>(left, buffer.size()));
    const ssize_t got = libpff_attachment_data_read_buffer(attachment, buffer.data(), want, nullptr);
    if (got <= 0) return false;
    if (!file.Append(buffer.data(), static_cast<size_t>(got)).ok()) return false;
    left -= static_cast<size64_t>(got);
  }
  return true;
}

}  // namespace

std::optional<std::u16string> AttachmentLeafName(std::string_view nameUtf8) {
  std::u16string path;
  if (export_handle_create_target_path(u"", nameUtf8, &path) != 1) return std::nullopt;
  return platform::SafeLeafName(FolderNameOf(path));
}

int export_handle_export_attachments(export_handle_t* handle, libpff_item_t* message,
                                     const std::u16string& parentPath, MessageScratch& scratch) {
  if (!handle || !message) return -1;
  int count = 0;
  if (libpff_message_get_number_of_attachments(message, &count, nullptr) != 1) return -1;
  if (count <= 0) return 1;
  if (parentPath.empty()) return -1;
  if (handle->embeddingDepth == 0) {
    // A folder's message: the embedded items below it start their own count
    // and their own path.
    handle->embeddedItemsLeft = g_embeddedItemsPerMessage;
    handle->embeddingPath.clear();
    if (auto key = KeyOf(message)) handle->embeddingPath.push_back(*key);
  }
  // The temporary directory ends in "\"; the directory goes in its place.
  std::u16string parent = parentPath;
  if (parent.back() == u'\\') parent.pop_back();
  std::u16string directory;
  if (export_handle_create_target_path(parent, "Attachments", &directory) != 1) return -1;
  export_handle_make_directory(handle, directory);
  for (int i = 0; i < count; ++i) {
    if (export_handle_should_abort(handle)) return -1;
    pff::Item attachment;
    if (libpff_message_get_attachment(message, i, attachment.Slot(), nullptr) != 1) return -1;
    if (export_handle_export_attachment(handle, attachment.get(), i, directory, scratch) != 1 &&
        handle->abortFlag.load() == 0)
      ++handle->skipped.attachments;
    if (!attachment.Free()) return -1;
  }
  return 1;
}

int export_handle_export_attachment(export_handle_t* handle, libpff_item_t* attachment, int attachmentIndex,
                                    const std::u16string& attachmentDirectory, MessageScratch& scratch) {
  if (!handle || !attachment) return -1;
  int type = 0;
  if (libpff_attachment_get_type(attachment, &type, nullptr) != 1) return -1;
  if (type != LIBPFF_ATTACHMENT_TYPE_DATA && type != LIBPFF_ATTACHMENT_TYPE_ITEM) return 1;
  const bool isData = type == LIBPFF_ATTACHMENT_TYPE_DATA;

  // Everything that can refuse the attachment is asked before anything is
  // made for it.
  size64_t dataSize = 0;
  pff::Item item;
  export_handle_t::EmbeddedKey key;
  if (isData) {
    if (libpff_attachment_get_data_size(attachment, &dataSize, nullptr) < 0) return -1;
    if (!FitsTheScan(handle, attachmentDirectory, dataSize)) return -1;
  } else {
    // No deeper, no more, and never an item met again on its own path.
    if (handle->embeddingDepth >= kMaxEmbeddingDepth || handle->embeddedItemsLeft <= 0 ||
        handle->embeddedItemsLeftInScan <= 0 || handle->oversizeSeen)
      return -1;
    if (libpff_attachment_get_item(attachment, item.Slot(), nullptr) != 1) return -1;
    const auto found = KeyOf(item.get());
    if (!found) return -1;
    key = *found;
    const auto& path = handle->embeddingPath;
    if (std::find(path.begin(), path.end(), key) != path.end()) return -1;
    --handle->embeddedItemsLeft;
    --handle->embeddedItemsLeftInScan;
  }

  std::optional<std::u16string> leaf;
  for (uint32_t property : isData ? std::vector<uint32_t>{mapi::kAttachLongFilename, mapi::kAttachFilename}
                                  : std::vector<uint32_t>{mapi::kDisplayName}) {
    if (auto name = pff::ItemUtf8(attachment, 0, property)) leaf = AttachmentLeafName(*name);
    if (leaf) break;
  }
  if (!leaf) leaf = GeneratedName(attachmentIndex);

  std::u16string target;
  std::unique_ptr<platform::WritableFile> file;
  if (!ClaimTarget(handle, attachmentDirectory, *leaf, !isData, &target, &file)) return -1;

  if (isData) {
    const bool copied = CopyData(attachment, dataSize, *file);
    const bool closed = file->Close().ok();
    if (!copied || !closed) {
      unlink(platform::NativePath(target).c_str());
      return -1;
    }
    handle->attachmentBytesLeft -= std::min<uint64_t>(handle->attachmentBytesLeft, dataSize);
    scratch.attachmentList += target + u" ;";
    return 1;
  }

  scratch.attachmentList += target + u" ;";
  {
    EmbeddingLevel level(handle, key);
    export_handle_export_item(handle, item.get(), 0, target);
  }
  if (!item.Free()) return -1;
  return 1;
}

namespace testing_hooks {
int SetEmbeddedItemsPerMessage(int n) { return std::exchange(g_embeddedItemsPerMessage, n); }
}  // namespace testing_hooks
