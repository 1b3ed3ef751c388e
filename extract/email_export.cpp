#include "extract/email_export.h"

#include <array>
#include <optional>

#include "extract/header_texts.h"
#include "extract/message_parts.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "extract/scan_window.h"
#include "platform/mapi_tags.h"
#include "platform/text.h"
#include "platform/work_dir.h"

namespace {

using namespace mapi;

std::optional<std::u16string> TimeText(libpff_item_t* item, uint32_t type) {
  if (auto time = pff::ItemFiletime(item, 0, type)) return DateText(*time);
  return std::nullopt;
}

// A text that is exactly one blank counts as absent from here on.
Text BlankAsAbsent(Text text) {
  if (text && *text == u" ") return std::nullopt;
  return text;
}

}  // namespace

int export_handle_export_email(export_handle_t* handle, libpff_item_t* item, const std::u16string& exportPath) {
  if (!handle || !item || exportPath.empty()) return -1;
  MessageScratch scratch;
  export_handle_export_message_body(handle, item, exportPath, scratch);
  if (export_handle_export_attachments(handle, item, platform::WorkDir::TempPathText(), scratch) != 1) return -1;
  export_handle_export_recipients(handle, item, scratch);
  // A walk that is ending adds no row and no record any more.
  if (handle->abortFlag.load() != 0) return -1;
  export_handle_export_message_header(handle, item, exportPath, scratch);
  return 1;
}

int export_handle_export_message_header(export_handle_t* handle, libpff_item_t* item, const std::u16string& exportPath,
                                        const MessageScratch& scratch) {
  if (!handle) return -1;
  MailRecord r;
  r.folderName = FolderNameOf(exportPath);
  r.folderPath = BlankAsAbsent(FolderPathOf(exportPath));

  const auto submitTime = TimeText(item, kClientSubmitTime);
  r.deliveryTime = BlankAsAbsent(TimeText(item, kMessageDeliveryTime).value_or(u""));
  Text creationTime = submitTime.value_or(u"None");
  if (auto created = TimeText(item, kCreationTime)) creationTime = *created;
  r.creationTime = BlankAsAbsent(creationTime);
  r.modificationTime = BlankAsAbsent(TimeText(item, kLastModificationTime).value_or(u""));

  r.sizeText = SizeText(pff::Item32(item, 0, kMessageSize));
  r.flagsText = FlagsText(pff::Item32(item, 0, kMessageFlags));

  Text subject = pff::MessageText(item, kSubject);
  if (subject) subject = ReplaceAll(CleanFolderText(*subject), u"--", u"");
  r.subject = BlankAsAbsent(subject);
  r.senderName = BlankAsAbsent(pff::MessageText(item, kSenderName).value_or(u"Unknown"));
  r.senderAddress = BlankAsAbsent(pff::MessageText(item, kSenderEmailAddress).value_or(u"Unknown"));

  r.importanceText = ImportanceText(pff::Item32(item, 0, kImportance));
  r.priorityText = PriorityText(pff::Item32(item, 0, kPriority));
  r.sensitivityText = SensitivityText(pff::Item32(item, 0, kSensitivity));

  r.body = StoreBody(BlankAsAbsent(scratch.body));
  r.toText = BlankAsAbsent(scratch.toText);
  r.attachmentList = BlankAsAbsent(scratch.attachmentList);
  r.bodyKind = scratch.bodyKind;

  r.recordNumber = NextRecordNumber();
  r.pstIdentifier = PstIdentifierOf(handle, item);
  if (handle->window)
    handle->window->AddScannedMessageRow(
        r.recordNumber, {r.senderName, r.subject, r.deliveryTime, r.creationTime, r.modificationTime, r.sizeText,
                         r.flagsText, r.priorityText, r.sensitivityText, r.importanceText});
  AppendMailRecord(std::move(r));
  return 1;
}
