// The MSG file format (MS-OXMSG) over a compound file: a message with its
// properties, recipients and attachments (embedded messages nested to any
// depth) becomes one file.
//
// Layout: the root storage (CLSID {00020D0B-0000-0000-C000-000000000046})
// holds "__properties_version1.0" (32-byte header, then 16-byte entries),
// one "__substg1.0_TTTTTTTT" stream per variable-length value,
// "__recip_version1.0_#XXXXXXXX" and "__attach_version1.0_#XXXXXXXX"
// storages (8-byte header), and "__nameid_version1.0", always present, with
// the GUID, entry and string streams and the hash buckets of the named
// properties. An embedded message is the storage "__substg1.0_3701000D"
// of its attachment, laid out like the root but with a 24-byte header and
// without a name map of its own: all named properties share the root's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component/compound_file.h"
#include "component/properties.h"
#include "platform/status.h"
#include "platform/writable_file.h"

namespace component {

struct MsgMessage;

struct MsgRecipient {
  Properties props;
};

// By value (data or a file read when the message is written), or an embedded message.
struct MsgAttachment {
  Properties props;
  std::vector<uint8_t> data;
  std::filesystem::path source;
  std::shared_ptr<MsgMessage> embedded;
};

struct MsgMessage {
  Properties props;
  std::vector<std::shared_ptr<MsgRecipient>> recipients;
  std::vector<std::shared_ptr<MsgAttachment>> attachments;
};

// What precedes the entries of a property stream.
enum class PropertyStreamKind { kTopMessage, kEmbeddedMessage, kRecipientOrAttachment };

// One object's streams: the property stream and the value streams, by name.
struct ObjectStreams {
  std::vector<uint8_t> properties;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> values;
};

// Encodes a property set (named properties already given their ids) for
// one object; an empty string is kept, as an empty stream. `counts` are the
// recipient and attachment counts for message headers.
platform::Status EncodeProperties(const std::map<uint16_t, PropValue>& props, PropertyStreamKind kind,
                                  uint32_t recipients, uint32_t attachments, ObjectStreams* out);

// Builds the whole MSG into `file`.
platform::Status BuildMsg(const MsgMessage& message, CompoundFile* file);

// Writes `message` to `target`, which must not exist: through a temporary
// file in the target's directory, moved into place only when complete and
// never over an existing file (kExists). On failure nothing is left behind
// and the first error is returned.
platform::Status SaveMsgFile(const MsgMessage& message, const std::filesystem::path& target,
                             platform::FileMaker& maker = platform::FileMaker::Real());

// Most recipients and attachments one message may hold.
constexpr size_t kMaxMsgRecipients = 2048;
constexpr size_t kMaxMsgAttachments = 2048;

}  // namespace component
