// The dispatch ids of the messaging component: the operations of its session,
// folder, item collection and item objects, the properties the mail and
// contact writers put, and the operations of our own that carry what those
// texts cannot (recipients, attachments, embedded messages, any MAPI property).
// The writers call these ids; the component answers them.
#pragma once

#include <cstdint>
#include <string_view>

namespace messaging {

// The ProgID the component is registered and created under.
inline constexpr std::u16string_view kSessionProgId = u"Redemption.RDOSession";

// Session.
constexpr int32_t kInitialiseSession = 4;          // method, six empty arguments
constexpr int32_t kDefaultFolderOfKind = 7;        // method (I4 16) -> folder
constexpr int32_t kFolderForPath = 0x60020016;     // method (BSTR directory) -> folder
// Folder.
constexpr int32_t kItemCollection = 0x11;          // property get -> item collection
// Item collection.
constexpr int32_t kAddItemOfKind = 4;              // method (I4 kind) -> item
constexpr int32_t kItemKindMail = 0;
constexpr int32_t kItemKindContact = 2;
constexpr int32_t kDefaultFolderKindForMail = 16;
// Item.
constexpr int32_t kSaveToFile = 0x48;              // method (BSTR path, I4 format)
constexpr int32_t kSaveFormatMsg = 3;
constexpr int32_t kSaveItem = 6;                   // method: store in the item's folder

// Item properties (property put, one argument).
constexpr int32_t kSubjectText = 0;                // BSTR
constexpr int32_t kBodyText = 0xB;                 // BSTR
constexpr int32_t kBodyFormatCode = 0xC;           // I4 (2: HTML)
constexpr int32_t kHtmlBodyText = 0x1A;            // BSTR
constexpr int32_t kMileageText = 0x1F;             // BSTR
constexpr int32_t kDateA = 0x29;                   // DATE
constexpr int32_t kSenderTextB = 0x32;             // BSTR
constexpr int32_t kSenderTextA = 0x34;             // BSTR
constexpr int32_t kFlagA = 0x38;                   // BOOL
constexpr int32_t kDateB = 0x39;                   // DATE
constexpr int32_t kRecipientsText = 0x40;          // BSTR
constexpr int32_t kFlagB = 0x41;                   // BOOL

// Contact item properties (property put, BSTR).
constexpr int32_t kContactOrganizationalId = 0x600400A2;  // organizational id
constexpr int32_t kContactFullName = 0x60040051;  // full name
constexpr int32_t kContactGovernmentId = 0x60040056;  // government id
constexpr int32_t kContactTtyTddPhone = 0x600400CC;  // TTY/TDD phone
constexpr int32_t kContactSecondBusinessPhone = 0x6004000A;  // second business phone
constexpr int32_t kContactRadioPhone = 0x600400BE;  // radio phone
constexpr int32_t kContactTelex = 0x600400C8;  // telex
constexpr int32_t kContactGivenName = 0x6004004D;  // given name
constexpr int32_t kContactMiddleName = 0x60040096;  // middle name
constexpr int32_t kContactSurname = 0x60040083;  // surname
constexpr int32_t kContactBusinessAddress = 0x6004000C;  // business address
constexpr int32_t kContactSecondHomePhone = 0x6004005B;  // second home phone
constexpr int32_t kContactDepartment = 0x60040033;  // department
constexpr int32_t kContactCarPhone = 0x60040022;  // car phone
constexpr int32_t kContactBusinessPostalCode = 0x60040012;  // business postal code
constexpr int32_t kContactBusinessStreet = 0x60040018;  // business street
constexpr int32_t kContactBusinessState = 0x60040016;  // business state
constexpr int32_t kContactBusinessCountry = 0x60040010;  // business country
constexpr int32_t kContactBusinessCity = 0x6004000E;  // business city
constexpr int32_t kContactCallbackPhone = 0x60040020;  // callback phone
constexpr int32_t kContactSpareText = 0x600400A4;  // spare text
constexpr int32_t kContactOtherPhone = 0x600400B4;  // other phone
constexpr int32_t kContactOtherStreet = 0x600400B0;  // other street
constexpr int32_t kContactOtherState = 0x600400AE;  // other state
constexpr int32_t kContactOtherCountry = 0x600400A8;  // other country
constexpr int32_t kContactOtherCity = 0x600400A6;  // other city
constexpr int32_t kContactHomeState = 0x60040067;  // home state
constexpr int32_t kContactHomeStreet = 0x60040069;  // home street
constexpr int32_t kContactHomeCountry = 0x60040061;  // home country
constexpr int32_t kContactBusinessHomePage = 0x6004001C;  // business home page
constexpr int32_t kContactPersonalHomePage = 0x600400B8;  // personal home page
constexpr int32_t kContactNickname = 0x6004009E;  // nickname
constexpr int32_t kContactManagerName = 0x60040094;  // manager name
constexpr int32_t kContactFreeBusyAddress = 0x60040073;  // free/busy address
constexpr int32_t kContactOriginalDisplayName = 0x600400CA;  // original display name
constexpr int32_t kContactHomeCity = 0x6004005F;  // home city
constexpr int32_t kContactCompanyMainPhone = 0x6004002B;  // company main phone
constexpr int32_t kContactSpouseName = 0x600400C4;  // spouse name
constexpr int32_t kContactProfession = 0x600400BC;  // profession
constexpr int32_t kContactAssistantName = 0x60040004;  // assistant name
constexpr int32_t kContactAssistantPhone = 0x60040006;  // assistant phone
constexpr int32_t kContactIsdnNumber = 0x60040075;  // ISDN number
constexpr int32_t kContactPager = 0x600400B6;  // pager
constexpr int32_t kContactOfficeLocation = 0x600400A0;  // office location
constexpr int32_t kContactHomeFax = 0x6004006B;  // home fax
constexpr int32_t kContactLanguages = 0x6004007B;  // languages
constexpr int32_t kContactBusinessPhone = 0x6004001E;  // business phone
constexpr int32_t kContactBusinessFax = 0x6004001A;  // business fax
constexpr int32_t kContactHomePhone = 0x6004006D;  // home phone
constexpr int32_t kContactMobilePhone = 0x60040098;  // mobile phone
constexpr int32_t kContactCompanyName = 0x6004002D;  // company name
constexpr int32_t kContactTitle = 0x60040077;  // title

// Operations of our own, on items, attachments and recipients. Ids from
// 0x7000 up are unused by the operations above.
//
// item.kAddRecipient(BSTR name, BSTR address, BSTR address type, I4 type) -> recipient
//   type: 1 To, 2 Cc, 3 Bcc (MAPI_TO, MAPI_CC, MAPI_BCC).
// item.kAddAttachment(BSTR source file | byte array data) -> attachment, attach method 1
//   (by value); a file is read when the item is saved, not before.
// item.kAddEmbeddedMessage() -> attachment, attach method 5; its kEmbeddedMessage
//   property get gives the embedded item, which answers every item operation.
// x.kSetProperty(I4 tag, value) on an item, attachment or recipient: tag is
//   (id << 16) | type, with MS-OXCDATA's type codes. The value is either the
//   natural variant (BSTR for string types, I4 for 16/32-bit integers, BOOL,
//   I8 for 64-bit integers and for times as FILETIME ticks, byte array for
//   binary) or, for any type, a byte array in the encoding of kSetPropertyBytes.
// x.kSetNamedProperty(BSTR property set GUID "{...}", I4 number | BSTR name,
//   I4 type, value): a named property, mapped to an id by the file's mapping.
// Byte array encoding for any type: fixed-size types as their little-endian
//   value bytes (2, 4, 8 or 16 bytes); PT_UNICODE as UTF-16LE without a
//   terminator; PT_STRING8 as its 8-bit bytes; PT_BINARY as the bytes;
//   multi-valued types (0x1000 set) as a 4-byte little-endian count, then per
//   value a 4-byte little-endian length and that value's bytes as above.
//   8-bit string types are stored as Unicode (Windows-1252 decoded). Ids from
//   0x8000 up are named: kSetProperty refuses them.
// item.kRtfBodyText (property put, BSTR or byte array): the RTF text of the
//   body, stored compressed as PR_RTF_COMPRESSED with PR_RTF_IN_SYNC. A
//   PR_RTF_COMPRESSED given by kSetProperty in the uncompressed container
//   ("MELA") is compressed ("LZFu"); in any other form it is kept as given.
constexpr int32_t kAddRecipient = 0x7001;
constexpr int32_t kAddAttachment = 0x7002;
constexpr int32_t kAddEmbeddedMessage = 0x7003;
constexpr int32_t kEmbeddedMessage = 0x7004;       // attachment: property get -> item
constexpr int32_t kSetProperty = 0x7005;
constexpr int32_t kSetNamedProperty = 0x7006;
constexpr int32_t kRtfBodyText = 0x7007;

constexpr int32_t kRecipientTo = 1;
constexpr int32_t kRecipientCc = 2;
constexpr int32_t kRecipientBcc = 3;

}  // namespace messaging
