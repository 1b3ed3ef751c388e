// The item object of the messaging component and the state behind it: the
// puts of the mail and contact writers mapped onto MAPI properties, the
// operations of our own (recipients, attachments, embedded messages, any
// property), and the message an item saves as.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component/msg_file.h"
#include "platform/dispatch.h"
#include "platform/writable_file.h"

namespace component {

enum class ItemKind { kMail, kContact };

struct AttachmentState;

struct ItemState {
  ItemKind kind = ItemKind::kMail;
  Properties props;
  uint32_t flags = 0;                         // PR_MESSAGE_FLAGS, less MSGFLAG_HASATTACH
  std::optional<std::u16string> recipientsText;  // from RecipientsText
  std::vector<std::shared_ptr<MsgRecipient>> recipients;
  std::vector<std::shared_ptr<AttachmentState>> attachments;
};

struct AttachmentState {
  MsgAttachment attachment;             // props and data or source
  std::shared_ptr<ItemState> embedded;  // for an embedded message
};

std::shared_ptr<ItemState> NewItemState(ItemKind kind);

// The message an item saves as: its properties with the defaults and the
// derived ones (class, flags, display-to/cc/bcc, recipients from
// RecipientsText when none were added, attachment names and sizes),
// embedded messages likewise. 8-bit strings, kept as given until now, become
// Unicode in the code page the message names (PR_MESSAGE_CODEPAGE, else
// Windows-1252), its recipients' and attachments' too.
MsgMessage Snapshot(const ItemState& item);

// The file name a contact (or a mail item) is saved under by SaveItem,
// without ".msg": from the display name, else file-under, else given name
// and surname, put through the file-name rule.
std::u16string ItemFileName(const ItemState& item);

// The file-name rule: C1 and bidirectional controls are dropped; other
// controls and !"$%&'*+/:;<>?@\`~ become "_"; "." and
// ".." become "_"; an empty name becomes "Untitled"; the name is cut to at
// most 200 UTF-8 bytes.
std::u16string SafeLeafName(std::u16string_view name);

class ItemObject : public platform::Dispatch {
 public:
  // `folder` is the directory SaveItem writes into; empty for none.
  ItemObject(std::shared_ptr<ItemState> state, std::filesystem::path folder, platform::FileMaker& maker)
      : state_(std::move(state)), folder_(std::move(folder)), maker_(maker) {}
  platform::Variant Invoke(int32_t dispid, platform::InvokeKind kind, std::span<const platform::Variant> args) override;
  const std::shared_ptr<ItemState>& state() const { return state_; }

 private:
  void Put(int32_t dispid, const platform::Variant& value);
  std::shared_ptr<ItemState> state_;
  std::filesystem::path folder_;
  platform::FileMaker& maker_;
};

}  // namespace component
