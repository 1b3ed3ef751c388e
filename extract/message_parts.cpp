#include "extract/message_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "extract/codepage_text.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "platform/mapi_tags.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kAnsiCodepage = 1252;

// The empty item file beside an embedded e-mail's body: 1 when created, 0
// when something of that name exists, -1 when it cannot be made. A folder's
// e-mail has its export path under the export base, where nothing is made.
int CreateItemFile(const std::u16string& exportPath, std::string_view name) {
  if (IsUnderExportBase(exportPath)) return -1;
  std::u16string path;
  if (export_handle_create_target_path(exportPath, name, &path) != 1) return -1;
  const auto native = platform::NativePath(path);
  struct stat st {};
  if (lstat(native.c_str(), &st) == 0) return 0;
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  close(fd);
  return 1;
}

// Reads the body and keeps it with its kind; an empty or unreadable body
// keeps nothing.
void KeepBody(libpff_item_t* message, pff::Body body, size_t size, MessageScratch& scratch) {
  if (size == 0) return;
  if (body == pff::Body::Plain) {
    std::u16string text;
    if (pff::ReadPlainBody(message, size, &text) != 1) return;
    scratch.body = std::move(text);
    scratch.bodyKind = BodyKind::kPlainText;
    return;
  }
  std::string bytes;
  if (pff::ReadBody(message, body, size, &bytes) != 1) return;
  if (body == pff::Body::Html) {
    scratch.body = DecodeCodepage(bytes, pff::Item32(message, 0, mapi::kInternetCodepage).value_or(kAnsiCodepage));
    scratch.bodyKind = BodyKind::kHtml;
  } else {
    scratch.body = platform::Cp1252ToUtf16(bytes);
    scratch.bodyKind = BodyKind::kRtf;
  }
}

}  // namespace

bool export_handle_body_within(export_handle_t* handle, libpff_item_t* message, pff::Body body, size_t* size) {
  const uint32_t property = body == pff::Body::Html  ? mapi::kHtml
                            : body == pff::Body::Rtf ? mapi::kRtfCompressed
                                                     : mapi::kBody;
  if (auto stored = pff::StoredSize(message, 0, property); stored && export_handle_value_too_large(handle, *stored)) {
    ++handle->skipped.items;
    return false;
  }
  if (pff::BodySize(message, body, size) != 1) return false;
  // Decompressed RTF and UTF-8 text may grow past what is stored, within reason.
  if (export_handle_value_too_large(handle, *size / 8)) {
    ++handle->skipped.items;
    return false;
  }
  return true;
}

int export_handle_export_message_body(export_handle_t* handle, libpff_item_t* message, const std::u16string& exportPath,
                                      MessageScratch& scratch) {
  if (!handle || !message) return -1;
  size_t htmlSize = 0, rtfSize = 0, plainSize = 0;
  const bool hasHtml = export_handle_body_within(handle, message, pff::Body::Html, &htmlSize);
  const bool hasRtf = export_handle_body_within(handle, message, pff::Body::Rtf, &rtfSize);
  const bool hasPlain = export_handle_body_within(handle, message, pff::Body::Plain, &plainSize);
  if (hasHtml) {
    CreateItemFile(exportPath, "Message.html");
    KeepBody(message, pff::Body::Html, htmlSize, scratch);
    return 1;
  }
  if (hasRtf && CreateItemFile(exportPath, "Message.rtf") == 1) {
    KeepBody(message, pff::Body::Rtf, rtfSize, scratch);
    return 1;
  }
  if (hasPlain) {
    KeepBody(message, pff::Body::Plain, plainSize, scratch);
    return 1;
  }
  // Only RTF: keep it rather than leave the message without a body.
  if (hasRtf) KeepBody(message, pff::Body::Rtf, rtfSize, scratch);
  return 1;
}

int export_handle_export_recipients(export_handle_t* handle, libpff_item_t* message, MessageScratch& scratch) {
  if (!handle || !message) return -1;
  pff::Item recipients;
  const int got = libpff_message_get_recipients(message, recipients.Slot(), nullptr);
  if (got == 0) return 1;
  if (got != 1) return -1;
  uint32_t count = 0;
  if (!pff::NumberOfSets(recipients.get(), &count)) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    // A recipient without a display name (or an empty one) adds nothing; the
    // others still count.
    auto name = pff::ItemText(recipients.get(), static_cast<int>(i), mapi::kDisplayName);
    if (name && !name->empty()) {
      scratch.toText += *name;
      scratch.toText += u" ;";
    }
  }
  return recipients.Free() ? 1 : -1;
}

int export_handle_make_directory(export_handle_t* /*handle*/, const std::u16string& path) {
  if (path.empty()) return -1;
  mkdir(platform::NativePath(path).c_str(), 0700);
  return 1;
}
