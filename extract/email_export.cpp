#include "extract/email_export.h"

#include <array>
#include <optional>

#include "extract/header_texts.h"
#include "extract/message_parts.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "extract/scan_window.h"
#include "platform/text.h"
#include "platform/work_dir.h"

namespace {

constexpr uint32_t kImportance = 0x0017;
constexpr uint32_t kPriority = 0x0026;
constexpr uint32_t kSensitivity = 0x0036;
constexpr uint32_t kSubject = 0x0037;
constexpr uint32_t kClientSubmitTime = 0x0039;
constexpr uint32_t kSenderName = 0x0C1A;
constexpr uint32_t kSenderAddress = 0x0C1F;
constexpr uint32_t kDeliveryTime = 0x0E06;
constexpr uint32_t kMessageFlags = 0x0E07;
constexpr uint32_t kMessageSize = 0x0E08;
constexpr uint32_t kCreationTime = 0x3007;
constexpr uint32_t kModificationTime = 0x3008;

std::optional<std::u16string> TimeText(libpff_item_t* item, uint32_t type) {
  if (auto time = pff::ItemFiletime(item, 0, type)) return DateText(*time);
  return std::nullopt;
}

Text Utf8Text(libpff_item_t* item, uint32_t type) {
  if (auto value = pff::MessageUtf8(item, type)) return platform::Utf8ToUtf16(*value);
  return std::nullopt;
}

// A text that is exactly one blank counts as absent from here on.
Text BlankAsAbsent(Text text) {
  if (text && *text == u" ") return std::nullopt;
  return text;
}

}  // namespace

int export_handle_export_email(export_handle_t* handle, libpff_item_t* item, int /*itemIndex*/,
                               int /*numberOfItems*/, const std::u16string& exportPath, char exportFormat,
                               log_handle_t* log) {
  if (!handle || !item || exportPath.empty()) return -1;
  MessageScratch scratch;
  export_handle_export_message_body(handle, item, exportPath, exportFormat, log, scratch);
  if (export_handle_export_attachments(handle, item, platform::WorkDir::TempPathText(), exportFormat, log,
                                       scratch) != 1)
    return -1;
  export_handle_export_recipients(handle, item, exportPath, log, scratch);
  // A walk that is ending adds no row and no record any more.
  if (handle->abortFlag.load() != 0) return -1;
  export_handle_export_message_header(handle, item, exportPath, scratch, log);
  return 1;
}

int export_handle_export_message_header(export_handle_t* handle, libpff_item_t* item,
                                        const std::u16string& exportPath, const MessageScratch& scratch,
                                        log_handle_t* /*log*/) {
  if (!handle) return -1;
  const Text folderName = FolderNameOf(exportPath);
  const Text folderPath = BlankAsAbsent(FolderPathOf(exportPath));

  const auto submitTime = TimeText(item, kClientSubmitTime);
  const Text deliveryTime = BlankAsAbsent(TimeText(item, kDeliveryTime).value_or(u""));
  Text creationTime = submitTime.value_or(u"None");
  if (auto created = TimeText(item, kCreationTime)) creationTime = *created;
  creationTime = BlankAsAbsent(creationTime);
  const Text modificationTime = BlankAsAbsent(TimeText(item, kModificationTime).value_or(u""));

  const Text sizeText = SizeText(pff::Item32(item, 0, kMessageSize));
  const Text flagsText = FlagsText(pff::Item32(item, 0, kMessageFlags));

  Text subject = Utf8Text(item, kSubject);
  if (subject) subject = ReplaceAll(CleanFolderText(*subject), u"--", u"");
  subject = BlankAsAbsent(subject);
  const Text senderName = BlankAsAbsent(Utf8Text(item, kSenderName).value_or(u"Unknown"));
  const Text senderAddress = BlankAsAbsent(Utf8Text(item, kSenderAddress).value_or(u"Unknown"));

  const Text importanceText = ImportanceText(pff::Item32(item, 0, kImportance));
  const Text priorityText = PriorityText(pff::Item32(item, 0, kPriority));
  const Text sensitivityText = SensitivityText(pff::Item32(item, 0, kSensitivity));

  const Text body = BlankAsAbsent(scratch.body);
  const Text toText = BlankAsAbsent(scratch.toText);
  const Text attachmentList = BlankAsAbsent(scratch.attachmentList);

  const int32_t number = NextRecordNumber();
  if (handle->window)
    handle->window->AddScannedMessageRow(number, {senderName, subject, deliveryTime, creationTime, modificationTime,
                                                  sizeText, flagsText, priorityText, sensitivityText,
                                                  importanceText});
  AppendMailRecord(folderName, senderAddress, senderName, toText, subject, deliveryTime, creationTime,
                   modificationTime, sizeText, flagsText, priorityText, sensitivityText, importanceText, body,
                   attachmentList, scratch.bodyKind, folderPath, number, PstIdentifierOf(handle, item));
  return 1;
}
