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

// Folders.
constexpr uint16_t kContentCount = 0x3602;
constexpr uint16_t kSubfolders = 0x360A;

// Attachments.
constexpr uint16_t kAttachDataBinary = 0x3701;  // also the embedded message object
constexpr uint16_t kAttachFilename = 0x3704;
constexpr uint16_t kAttachMethod = 0x3705;
constexpr uint16_t kAttachLongFilename = 0x3707;

// Contacts.
constexpr uint16_t kAccount = 0x3A00;
constexpr uint16_t kCallbackTelephoneNumber = 0x3A02;
constexpr uint16_t kGeneration = 0x3A05;
constexpr uint16_t kGivenName = 0x3A06;
constexpr uint16_t kGovernmentIdNumber = 0x3A07;
constexpr uint16_t kBusinessTelephoneNumber = 0x3A08;
constexpr uint16_t kHomeTelephoneNumber = 0x3A09;
constexpr uint16_t kOrganizationalIdNumber = 0x3A10;
constexpr uint16_t kSurname = 0x3A11;
constexpr uint16_t kOriginalDisplayName = 0x3A13;
constexpr uint16_t kCompanyName = 0x3A16;
constexpr uint16_t kTitle = 0x3A17;
constexpr uint16_t kDepartmentName = 0x3A18;
constexpr uint16_t kOfficeLocation = 0x3A19;
constexpr uint16_t kMobileTelephoneNumber = 0x3A1C;
constexpr uint16_t kRadioTelephoneNumber = 0x3A1D;
constexpr uint16_t kCarTelephoneNumber = 0x3A1E;
constexpr uint16_t kOtherTelephoneNumber = 0x3A1F;
constexpr uint16_t kPagerTelephoneNumber = 0x3A21;
constexpr uint16_t kBusinessFaxNumber = 0x3A24;
constexpr uint16_t kHomeFaxNumber = 0x3A25;
constexpr uint16_t kTelexNumber = 0x3A2C;
constexpr uint16_t kIsdnNumber = 0x3A2D;
constexpr uint16_t kAssistantTelephoneNumber = 0x3A2E;
constexpr uint16_t kHome2TelephoneNumber = 0x3A2F;
constexpr uint16_t kAssistant = 0x3A30;
constexpr uint16_t kHobbies = 0x3A43;
constexpr uint16_t kMiddleName = 0x3A44;
constexpr uint16_t kProfession = 0x3A46;
constexpr uint16_t kSpouseName = 0x3A48;
constexpr uint16_t kCustomerId = 0x3A4A;
constexpr uint16_t kTtyTddPhoneNumber = 0x3A4B;
constexpr uint16_t kManagerName = 0x3A4E;
constexpr uint16_t kNickname = 0x3A4F;
constexpr uint16_t kPersonalHomePage = 0x3A50;
constexpr uint16_t kBusinessHomePage = 0x3A51;
constexpr uint16_t kCompanyMainTelephoneNumber = 0x3A57;
constexpr uint16_t kHomeAddressCity = 0x3A59;
constexpr uint16_t kHomeAddressCountry = 0x3A5A;
constexpr uint16_t kHomeAddressPostalCode = 0x3A5B;
constexpr uint16_t kHomeAddressStateOrProvince = 0x3A5C;
constexpr uint16_t kHomeAddressStreet = 0x3A5D;
constexpr uint16_t kOtherAddressCity = 0x3A5F;
constexpr uint16_t kOtherAddressCountry = 0x3A60;
constexpr uint16_t kOtherAddressPostalCode = 0x3A61;
constexpr uint16_t kOtherAddressStateOrProvince = 0x3A62;
constexpr uint16_t kOtherAddressStreet = 0x3A63;

// Named properties by the numbers libpff gives them (its fixed map of the
// PST's name-to-id table), not by the file's own ids.
constexpr uint16_t kNamedFileUnder = 0x8005;
constexpr uint16_t kNamedLocation = 0x8208;
constexpr uint16_t kNamedAppointmentStart = 0x820D;
constexpr uint16_t kNamedAppointmentEnd = 0x820E;
constexpr uint16_t kNamedRecurrencePattern = 0x8232;

}  // namespace mapi
