// A message as the PST holds it, read again at conversion: its properties as
// tag + value bytes, its named properties, recipients and attachments
// (embedded messages nested). Values use the byte encoding of the component's
// kSetProperty (fixed-size types little-endian, strings without terminator,
// multi-valued types as count + length-prefixed values), so a writer passes
// them on without knowing their types.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace convert {

// A subject as the store keeps it may begin with a prefix marker: U+0001 and
// the character after it. The text without it.
std::u16string WithoutPrefixMarker(std::u16string subject);

// A property tag as notes show it: "0x0037001F".
std::string TagText(uint32_t tag);

struct SourceProperty {
  uint32_t tag = 0;  // (id << 16) | type
  std::vector<uint8_t> value;
  uint16_t id() const { return static_cast<uint16_t>(tag >> 16); }
  uint16_t type() const { return static_cast<uint16_t>(tag & 0xFFFF); }
};

struct SourceNamedProperty {
  std::u16string guid;              // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
  std::optional<uint32_t> number;   // numeric name, or
  std::u16string name;              // string name
  uint16_t type = 0;
  std::vector<uint8_t> value;
};

struct PropertySet {
  std::vector<SourceProperty> properties;
  std::vector<SourceNamedProperty> named;

  const SourceProperty* Find(uint16_t id) const;
  // PT_UNICODE, or PT_STRING8 in `codePage` (a message's CodePage()).
  std::optional<std::u16string> Text(uint16_t id, uint32_t codePage = 1252) const;
  std::optional<int32_t> Int32(uint16_t id) const;
  std::optional<uint64_t> Filetime(uint16_t id) const;
};

struct SourceMessage;

struct SourceAttachment {
  enum class Kind { kData, kMessage, kReference };
  Kind kind = Kind::kData;
  PropertySet props;                        // without the data (0x3701)
  std::vector<uint8_t> data;                // kData
  std::shared_ptr<SourceMessage> embedded;  // kMessage; null when it could not be read
};

struct SourceMessage {
  PropertySet props;
  std::vector<PropertySet> recipients;
  std::vector<SourceAttachment> attachments;
  // The names of the folders holding it, from the top, each after a "\";
  // nothing for a message read without its folders.
  std::optional<std::u16string> folderPath;
  // Parts that could not be read (an attachment's data, say), for the report.
  std::vector<std::string> problems;
  // The subject without its prefix marker (see WithoutPrefixMarker).
  std::optional<std::u16string> Subject() const;
  // The code page of the 8-bit strings of the message, its recipients and
  // its attachments: PR_MESSAGE_CODEPAGE, else Windows-1252.
  uint32_t CodePage() const;
};

// Where the writers get a record's message from. Read gives nothing when the
// message cannot be read; the writer then works from the record alone.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  virtual std::shared_ptr<const SourceMessage> Read(uint32_t pstIdentifier) = 0;
};

// The store-internal properties a converted message must not carry: the
// PST's own bookkeeping (0x67xx), entry ids and keys of this store, access
// rights, and values the store computes.
bool IsStoreInternal(uint16_t id, bool onRecipient);

}  // namespace convert
