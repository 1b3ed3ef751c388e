#include "message.h"

namespace pstw {

Message& Attachment::embedMessage(std::string_view messageClass) {
  setInt32(0x3705, 5);  // afEmbeddedMessage
  embedded_ = std::make_shared<Message>(messageClass);
  return *embedded_;
}

Message::Message(std::string_view messageClass) {
  if (!messageClass.empty()) setString(0x001A, messageClass);
}

void Message::setRtf(std::string_view rtf, bool compress) { setRaw(0x1009, PT_BINARY, wrapRtf(rtf, compress)); }

Recipient& Message::addRecipient() { return recipients_.emplace_back(); }

Recipient& Message::addRecipient(std::optional<std::string_view> name, std::string_view address, int32_t type) {
  Recipient& r = addRecipient();
  if (name) {
    r.setString(0x3001, *name);
    r.setString(0x5FF6, *name);
  }
  r.setString(0x3002, "SMTP");
  r.setString(0x3003, address);
  r.setInt32(0x0C15, type);
  return r;
}

Attachment& Message::addAttachment() { return attachments_.emplace_back(); }

Attachment& Message::attachFile(std::optional<std::string_view> longName, ByteView data) {
  Attachment& a = addAttachment();
  a.setInt32(0x3705, 1);  // afByValue
  a.setBinary(0x3701, data);
  if (longName) a.setString(0x3707, *longName);
  a.setInt32(0x0E20, int32_t(data.size()));
  return a;
}

}  // namespace pstw
