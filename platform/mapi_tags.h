// MAPI property identifiers (MS-OXPROPS) that the engine reads from a PST and
// the MSG writer writes: one list, so both sides name a property alike.
// Identifiers are the upper 16 bits of a property tag; types are MS-OXCDATA's
// property type codes, the lower 16 bits. Named properties (ids 0x8000 and up)
// are given by their identifiers in the PST's own name-to-id map.
#pragma once

#include <cstdint>

namespace mapi {

// Property types (MS-OXCDATA 2.11.1).
enum PropType : uint16_t {
  kTypeInt16 = 0x0002,
  kTypeInt32 = 0x0003,
  kTypeFloat = 0x0004,
  kTypeDouble = 0x0005,
  kTypeCurrency = 0x0006,
  kTypeAppTime = 0x0007,
  kTypeError = 0x000A,
  kTypeBoolean = 0x000B,
  kTypeObject = 0x000D,
  kTypeInt64 = 0x0014,
  kTypeString8 = 0x001E,
  kTypeUnicode = 0x001F,
  kTypeTime = 0x0040,
  kTypeGuid = 0x0048,
  kTypeServerId = 0x00FB,
  kTypeRestriction = 0x00FD,
  kTypeRuleAction = 0x00FE,
  kTypeBinary = 0x0102,
  kTypeMultiple = 0x1000,  // or'ed with a fixed or variable type
};

constexpr uint32_t Tag(uint16_t id, uint16_t type) { return (uint32_t{id} << 16) | type; }

// Message envelope.
constexpr uint16_t kImportance = 0x0017;
constexpr uint16_t kMessageClass = 0x001A;
constexpr uint16_t kPriority = 0x0026;
constexpr uint16_t kLanguages = 0x002F;
constexpr uint16_t kSensitivity = 0x0036;
constexpr uint16_t kSubject = 0x0037;
constexpr uint16_t kClientSubmitTime = 0x0039;
constexpr uint16_t kSubjectPrefix = 0x003D;
constexpr uint16_t kTransportMessageHeaders = 0x007D;
constexpr uint16_t kSenderName = 0x0C1A;
constexpr uint16_t kSenderEmailAddress = 0x0C1F;
constexpr uint16_t kNormalizedSubject = 0x0E1D;
constexpr uint16_t kMessageDeliveryTime = 0x0E06;
constexpr uint16_t kMessageFlags = 0x0E07;
constexpr uint16_t kMessageSize = 0x0E08;
constexpr uint16_t kBody = 0x1000;
constexpr uint16_t kRtfCompressed = 0x1009;
constexpr uint16_t kHtml = 0x1013;
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kCreationTime = 0x3007;
constexpr uint16_t kLastModificationTime = 0x3008;
constexpr uint16_t kInternetCodepage = 0x3FDE;

// Attachments.
constexpr uint16_t kAttachDataBinary = 0x3701;  // also the embedded message object
constexpr uint16_t kAttachFilename = 0x3704;
constexpr uint16_t kAttachMethod = 0x3705;
constexpr uint16_t kAttachLongFilename = 0x3707;

}  // namespace mapi
