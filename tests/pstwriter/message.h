// In-memory messages as the writer takes them: a property bag plus
// recipients and attachments, where an attachment may hold another message.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"

namespace pstw {

// Recipient: one row of the message's recipient table.
class Recipient : public PropertyBag {};

class Message;

// Attachment: its own property context under the message. An embedded
// message is stored as a PtypObject in 0x3701 pointing at a subnode.
class Attachment : public PropertyBag {
 public:
  // Makes this an embedded message attachment (0x3705 = 5) and returns the
  // inner message.
  Message& embedMessage(std::string_view messageClass = "IPM.Note");
  const Message* embedded() const { return embedded_.get(); }
  // Damage: makes this an embedded message attachment whose message is the
  // one that holds it: its subnodes are the holder's own, attachments
  // included, so a reader that follows it meets it again without end.
  void embedHolder() {
    setInt32(0x3705, 5);
    embedsHolder_ = true;
  }
  bool embedsHolder() const { return embedsHolder_; }

 private:
  std::shared_ptr<Message> embedded_;
  bool embedsHolder_ = false;
};

class Message : public PropertyBag {
 public:
  // Sets the message class 0x001A unless it is empty.
  explicit Message(std::string_view messageClass = "IPM.Note");

  // Bodies: plain text 0x1000, HTML 0x1013 (as binary), RTF 0x1009 stored
  // in the compressed-RTF container ("LZFu" by default; libpff rejects the
  // "MELA" form because it checks its zero CRC against the data).
  void setBody(std::string_view text) { setString(0x1000, text); }
  void setHtml(std::string_view html) { setBinary(0x1013, html); }
  void setRtf(std::string_view rtf, bool compress = true);

  // Empty recipient; set its properties yourself.
  Recipient& addRecipient();
  // 0x3001 and 0x5FF6 (when a name is given), 0x3002 "SMTP", 0x3003, 0x0C15.
  Recipient& addRecipient(std::optional<std::string_view> name, std::string_view address, int32_t type = 1);

  // Empty attachment; set its properties yourself.
  Attachment& addAttachment();
  // By value: 0x3705 = 1, data 0x3701, long name 0x3707 (when given),
  // size 0x0E20.
  Attachment& attachFile(std::optional<std::string_view> longName, ByteView data);

  const std::deque<Recipient>& recipients() const { return recipients_; }
  const std::deque<Attachment>& attachments() const { return attachments_; }
  std::deque<Recipient>& recipients() { return recipients_; }
  std::deque<Attachment>& attachments() { return attachments_; }

 private:
  std::deque<Recipient> recipients_;
  std::deque<Attachment> attachments_;
};

// Compressed RTF container (0x1009) around raw RTF: the "MELA" form keeps
// the text as is, the "LZFu" form is compressed.
Bytes wrapRtf(std::string_view rtf, bool compress);

}  // namespace pstw
