// Every property put of the mail and contact writers, and what it becomes in
// the saved message: MAPI tag (or named property), type and value.
#include <gtest/gtest.h>

#include "component/item.h"
#include "component/messaging_component.h"
#include "component/rtf_compress.h"
#include "platform/messaging_ids.h"

namespace {

using component::PropValue;
using component::Utf16Bytes;
using platform::DispatchPtr;
using platform::OleDate;
using platform::Variant;
namespace m = messaging;

const component::Guid kAddress = {0x04, 0x20, 0x06, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
const component::Guid kCommon = {0x08, 0x20, 0x06, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

PropValue Str(std::u16string_view s) { return {0x001F, Utf16Bytes(s)}; }
PropValue I4(uint32_t v) { return {0x0003, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}}; }
PropValue Time(uint64_t t) {
  PropValue p{0x0040, {}};
  for (int i = 0; i < 8; ++i) p.bytes.push_back(uint8_t(t >> (8 * i)));
  return p;
}

struct Expected {
  uint16_t id;                          // 0: the named property below
  const component::Guid* guid = nullptr;
  uint32_t lid = 0;
  PropValue value;
};

struct Row {
  const char* what;
  int32_t kind;  // item kind
  int32_t dispid;
  Variant value;
  std::vector<Expected> expected;
};

DispatchPtr NewItem(int32_t kind) {
  DispatchPtr session = component::CreateSession();
  DispatchPtr folder = session->Call(m::kDefaultFolderOfKind, {int32_t(16)}).dispatch();
  return folder->Get(m::kItemCollection).dispatch()->Call(m::kAddItemOfKind, {kind}).dispatch();
}

component::MsgMessage SnapshotOf(const DispatchPtr& item) {
  return component::Snapshot(*std::dynamic_pointer_cast<component::ItemObject>(item)->state());
}

std::vector<Row> Rows() {
  const int32_t mail = m::kItemKindMail, contact = m::kItemKindContact;
  const uint64_t noon20100101 = 129068208000000000ull;  // FILETIME of 2010-01-01 12:00 UTC
  const std::string html = "<p>caf\xC3\xA9 \xF0\x9F\x99\x82 \xEF\xBF\xBD</p>";  // unpaired surrogate: U+FFFD
  const std::string rtf = "{\\rtf1 hi}";
  std::vector<Row> rows = {
      {"SubjectText", mail, m::kSubjectText, u"RE: Lunch",
       {{0x0037, {}, 0, Str(u"RE: Lunch")}, {0x003D, {}, 0, Str(u"RE: ")}, {0x0E1D, {}, 0, Str(u"Lunch")}}},
      {"SubjectText without prefix", mail, m::kSubjectText, u"Re2: 10:30 meeting",
       {{0x0037, {}, 0, Str(u"Re2: 10:30 meeting")}, {0x0E1D, {}, 0, Str(u"Re2: 10:30 meeting")}}},
      {"BodyText", mail, m::kBodyText, u"Hello", {{0x1000, {}, 0, Str(u"Hello")}}},
      {"BodyFormatCode 2 is HTML", mail, m::kBodyFormatCode, int32_t(2), {{0x1016, {}, 0, I4(3)}}},
      {"HtmlBodyText", mail, m::kHtmlBodyText, std::u16string(u"<p>café 🙂 ") + char16_t(0xD800) + u"</p>",
       {{0x1013, {}, 0, PropValue{0x0102, std::vector<uint8_t>(html.begin(), html.end())}},
        {0x3FDE, {}, 0, I4(65001)}}},
      {"DateA", mail, m::kDateA, OleDate{40179.5}, {{0x0039, {}, 0, Time(noon20100101)}}},
      {"DateB", mail, m::kDateB, OleDate{40179.5}, {{0x0E06, {}, 0, Time(noon20100101)}}},
      {"SenderTextA", mail, m::kSenderTextA, u"Ann  Lee<ann@example.com>",
       {{0x0C1A, {}, 0, Str(u"Ann  Lee")}, {0x0C1F, {}, 0, Str(u"ann@example.com")}, {0x0C1E, {}, 0, Str(u"SMTP")},
        {0x5D01, {}, 0, Str(u"ann@example.com")}}},
      {"SenderTextB", mail, m::kSenderTextB, u"Ann<ann@example.com>",
       {{0x0042, {}, 0, Str(u"Ann")}, {0x0065, {}, 0, Str(u"ann@example.com")}, {0x0064, {}, 0, Str(u"SMTP")},
        {0x5D02, {}, 0, Str(u"ann@example.com")}}},
      {"SenderTextA bare name", mail, m::kSenderTextA, u"Ann Lee", {{0x0C1A, {}, 0, Str(u"Ann Lee")}}},
      {"SenderTextA address only", mail, m::kSenderTextA, u"<ann@example.com>",
       {{0x0C1A, {}, 0, Str(u"ann@example.com")}, {0x0C1F, {}, 0, Str(u"ann@example.com")}}},
      {"SenderTextA not an SMTP address", mail, m::kSenderTextA, u"Ann</o=Org/cn=ann>",
       {{0x0C1A, {}, 0, Str(u"Ann")}, {0x0C1F, {}, 0, Str(u"/o=Org/cn=ann")}, {0x0C1E, {}, 0, Str(u"EX")}}},
      {"FlagA: sent", mail, m::kFlagA, true, {{0x0E07, {}, 0, I4(0)}}},
      {"FlagA false: unsent", mail, m::kFlagA, false, {{0x0E07, {}, 0, I4(8)}}},
      {"FlagB: read (still unsent)", mail, m::kFlagB, true, {{0x0E07, {}, 0, I4(9)}}},
      {"FlagB on a contact", contact, m::kFlagB, true, {{0x0E07, {}, 0, I4(1)}}},
      {"RecipientsText", mail, m::kRecipientsText, u"Bob <bob@example.com> ;Carol ;",
       {{0x0E04, {}, 0, Str(u"Bob; Carol")}}},
      {"RTF body", mail, m::kRtfBodyText, u"{\\rtf1 hi}",
       {{0x1009, {}, 0, PropValue{0x0102, component::CompressRtf(rtf)}}, {0x0E1F, {}, 0, PropValue{0x000B, {1, 0}}}}},
      {"MileageText", contact, m::kMileageText, u"12 km", {{0, &kCommon, 0x8534, Str(u"12 km")}}},
  };
  // Contact puts: tagged ids, or named ones of the address property set.
  struct C {
    int32_t dispid;
    uint16_t id;
    uint32_t lid;
  };
  const C contacts[] = {
      {m::kContactOrganizationalId, 0x3A10, 0}, {m::kContactFullName, 0x3001, 0},
      {m::kContactGovernmentId, 0x3A07, 0}, {m::kContactTtyTddPhone, 0x3A4B, 0},
      {m::kContactSecondBusinessPhone, 0x3A1B, 0}, {m::kContactRadioPhone, 0x3A1D, 0},
      {m::kContactTelex, 0x3A2C, 0}, {m::kContactGivenName, 0x3A06, 0}, {m::kContactMiddleName, 0x3A44, 0},
      {m::kContactSurname, 0x3A11, 0}, {m::kContactBusinessAddress, 0, 0x801B},
      {m::kContactSecondHomePhone, 0x3A2F, 0}, {m::kContactDepartment, 0x3A18, 0},
      {m::kContactCarPhone, 0x3A1E, 0}, {m::kContactBusinessPostalCode, 0, 0x8048},
      {m::kContactBusinessStreet, 0, 0x8045}, {m::kContactBusinessState, 0, 0x8047},
      {m::kContactBusinessCountry, 0, 0x8049}, {m::kContactBusinessCity, 0, 0x8046},
      {m::kContactCallbackPhone, 0x3A02, 0}, {m::kContactSpareText, 0, 0x804F},
      {m::kContactOtherPhone, 0x3A1F, 0}, {m::kContactOtherStreet, 0x3A63, 0},
      {m::kContactOtherState, 0x3A62, 0}, {m::kContactOtherCountry, 0x3A60, 0},
      {m::kContactOtherCity, 0x3A5F, 0}, {m::kContactHomeState, 0x3A5C, 0}, {m::kContactHomeStreet, 0x3A5D, 0},
      {m::kContactHomeCountry, 0x3A5A, 0}, {m::kContactBusinessHomePage, 0x3A51, 0},
      {m::kContactPersonalHomePage, 0x3A50, 0}, {m::kContactNickname, 0x3A4F, 0},
      {m::kContactManagerName, 0x3A4E, 0}, {m::kContactFreeBusyAddress, 0, 0x80D8},
      {m::kContactOriginalDisplayName, 0x3A13, 0}, {m::kContactHomeCity, 0x3A59, 0},
      {m::kContactCompanyMainPhone, 0x3A57, 0}, {m::kContactSpouseName, 0x3A48, 0},
      {m::kContactProfession, 0x3A46, 0}, {m::kContactAssistantName, 0x3A30, 0},
      {m::kContactAssistantPhone, 0x3A2E, 0}, {m::kContactIsdnNumber, 0x3A2D, 0}, {m::kContactPager, 0x3A21, 0},
      {m::kContactOfficeLocation, 0x3A19, 0}, {m::kContactHomeFax, 0x3A25, 0}, {m::kContactLanguages, 0x3A0C, 0},
      {m::kContactBusinessPhone, 0x3A08, 0}, {m::kContactBusinessFax, 0x3A24, 0},
      {m::kContactHomePhone, 0x3A09, 0}, {m::kContactMobilePhone, 0x3A1C, 0},
      {m::kContactCompanyName, 0x3A16, 0}, {m::kContactTitle, 0x3A17, 0},
  };
  for (const C& c : contacts)
    rows.push_back({"contact put", contact, c.dispid, u"Value \u00e9",
                    {{c.id, c.id ? nullptr : &kAddress, c.lid, Str(u"Value \u00e9")}}});
  rows.push_back({"BodyText on a contact", contact, m::kBodyText, u"Notes", {{0x1000, {}, 0, Str(u"Notes")}}});
  return rows;
}

TEST(PutMappingTest, EveryPutBecomesItsMapiProperty) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(std::string(row.what) + " dispid 0x" + [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%X", unsigned(row.dispid));
      return std::string(b);
    }());
    DispatchPtr item = NewItem(row.kind);
    item->Put(row.dispid, row.value);
    const component::MsgMessage saved = SnapshotOf(item);
    for (const Expected& e : row.expected) {
      const PropValue* got = e.id ? saved.props.Find(e.id) : saved.props.FindNamed({*e.guid, false, e.lid, u""});
      ASSERT_NE(got, nullptr) << std::hex << "id " << e.id << " lid " << e.lid;
      EXPECT_EQ(got->type, e.value.type) << std::hex << "id " << e.id << " lid " << e.lid;
      EXPECT_EQ(got->bytes, e.value.bytes) << std::hex << "id " << e.id << " lid " << e.lid;
    }
  }
}

TEST(PutMappingTest, EveryContactDispidOfTheHeaderIsAnswered) {
  // The 52 contact dispids of messaging_ids.h; with MileageText and BodyText
  // that is every distinct dispid the contact writer puts.
  size_t contactRows = 0;
  for (const Row& row : Rows())
    if (row.kind == m::kItemKindContact && std::string(row.what) == "contact put") ++contactRows;
  EXPECT_EQ(contactRows, 52u);
}

TEST(PutMappingTest, MessageClassAndRecipientsFromText) {
  DispatchPtr mail = NewItem(m::kItemKindMail);
  mail->Put(m::kRecipientsText, u"Bob <bob@example.com> ;Carol ;Unknown <Unknown>");
  component::MsgMessage saved = SnapshotOf(mail);
  EXPECT_EQ(saved.props.Unicode(0x001A), u"IPM.Note");
  ASSERT_EQ(saved.recipients.size(), 3u);
  EXPECT_EQ(saved.recipients[0]->props.Unicode(0x3001), u"Bob");
  EXPECT_EQ(saved.recipients[0]->props.Unicode(0x3003), u"bob@example.com");
  EXPECT_EQ(saved.recipients[0]->props.Unicode(0x3002), u"SMTP");
  EXPECT_EQ(saved.recipients[1]->props.Unicode(0x3001), u"Carol");
  EXPECT_EQ(saved.recipients[1]->props.Find(0x3003), nullptr);
  EXPECT_EQ(saved.recipients[2]->props.Unicode(0x3003), u"Unknown");
  EXPECT_EQ(saved.recipients[2]->props.Find(0x3002), nullptr);  // not an SMTP address
  for (const auto& r : saved.recipients) EXPECT_EQ(r->props.Int32(0x0C15), m::kRecipientTo);

  // Added recipients win over the text.
  mail->Call(m::kAddRecipient, {u"Dan", u"dan@example.com", u"SMTP", int32_t(m::kRecipientCc)});
  saved = SnapshotOf(mail);
  ASSERT_EQ(saved.recipients.size(), 1u);
  EXPECT_EQ(saved.props.Unicode(0x0E03), u"Dan");
  EXPECT_EQ(saved.props.Unicode(0x0E04), u"");

  EXPECT_EQ(SnapshotOf(NewItem(m::kItemKindContact)).props.Unicode(0x001A), u"IPM.Contact");
}

TEST(PutMappingTest, SetPropertyTakesNaturalValuesAndTheByteEncoding) {
  DispatchPtr mail = NewItem(m::kItemKindMail);
  mail->Call(m::kSetProperty, {int32_t(0x00170003), int32_t(2)});                      // PR_IMPORTANCE
  mail->Call(m::kSetProperty, {int32_t(0x0E1B000B), true});                            // PR_HASATTACH
  mail->Call(m::kSetProperty, {int32_t(0x30070040), int64_t(129068208000000000)});     // PR_CREATION_TIME ticks
  mail->Call(m::kSetProperty, {int32_t(0x0E08001E), std::vector<uint8_t>{'c', 0xE9}});  // 8-bit text becomes Unicode
  mail->Call(m::kSetProperty, {int32_t(0x3A54101E),                                    // multi-valued 8-bit text
                               std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0}});
  mail->Call(m::kSetNamedProperty, {u"{00020329-0000-0000-C000-000000000046}", u"x-mailer", int32_t(0x001F), u"Q"});
  std::vector<uint8_t> mela = {22, 0, 0, 0, 10, 0, 0, 0, 'M', 'E', 'L', 'A', 0, 0, 0, 0};
  for (char c : std::string("{\\rtf1 hi}")) mela.push_back(uint8_t(c));
  mail->Call(m::kSetProperty, {int32_t(0x10090102), mela});  // uncompressed RTF gets compressed
  const component::MsgMessage saved = SnapshotOf(mail);
  EXPECT_EQ(saved.props.Find(0x1009)->bytes, component::CompressRtf("{\\rtf1 hi}"));
  EXPECT_EQ(saved.props.Int32(0x0017), 2);
  EXPECT_EQ(saved.props.Find(0x0E1B)->bytes, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(*saved.props.Find(0x3007), Time(129068208000000000ull));
  EXPECT_EQ(saved.props.Unicode(0x0E08), u"c\u00e9");
  EXPECT_EQ(*saved.props.Find(0x3A54), (PropValue{0x101F, {2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0, 0}}));
  component::PropertyName mailer{{0x29, 0x03, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}, true, 0, u"x-mailer"};
  ASSERT_NE(saved.props.FindNamed(mailer), nullptr);
  EXPECT_EQ(*saved.props.FindNamed(mailer), Str(u"Q"));
}

TEST(PutMappingTest, RefusedCallsRaiseErrorsWithTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(const DispatchPtr&)> call;
    int32_t code;
  } cases[] = {
      {"unknown put", [](auto& i) { i->Put(0x5555, u"x"); }, platform::DispatchError::kUnknownName},
      {"unknown method", [](auto& i) { i->Call(0x5555); }, platform::DispatchError::kUnknownName},
      {"I4 into a text", [](auto& i) { i->Put(m::kSubjectText, int32_t(1)); }, platform::DispatchError::kTypeMismatch},
      {"text into a flag", [](auto& i) { i->Put(m::kFlagA, u"yes"); }, platform::DispatchError::kTypeMismatch},
      {"two values in a put", [](auto& i) {
         const Variant two[] = {u"a", u"b"};
         i->Invoke(m::kSubjectText, platform::InvokeKind::kPropertyPut, two);
       }, platform::DispatchError::kBadParamCount},
      {"bad body format", [](auto& i) { i->Put(m::kBodyFormatCode, int32_t(9)); }, component::kErrorInvalidArgument},
      {"named id by tag", [](auto& i) { i->Call(m::kSetProperty, {int32_t(0x8001001F), u"x"}); },
       component::kErrorInvalidArgument},
      {"malformed bytes", [](auto& i) { i->Call(m::kSetProperty, {int32_t(0x00170003), std::vector<uint8_t>{1}}); },
       component::kErrorInvalidArgument},
      {"bad GUID", [](auto& i) { i->Call(m::kSetNamedProperty, {u"{nope}", int32_t(1), int32_t(3), int32_t(1)}); },
       component::kErrorInvalidArgument},
      {"recipient type 4", [](auto& i) { i->Call(m::kAddRecipient, {u"a", u"b@c.d", u"SMTP", int32_t(4)}); },
       component::kErrorInvalidArgument},
      {"format other than MSG", [](auto& i) { i->Call(m::kSaveToFile, {u"/tmp/x.msg", int32_t(1)}); },
       component::kErrorInvalidArgument},
      {"SaveItem with no folder", [](auto& i) { i->Call(m::kSaveItem); }, component::kErrorInvalidArgument},
  };
  for (const Case& c : cases) {
    DispatchPtr item = NewItem(m::kItemKindMail);
    try {
      c.call(item);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const platform::DispatchError& e) {
      EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
    }
  }
}

TEST(ComponentRegistrationTest, TheSessionIsCreatedByItsProgIdOnlyOnceRegistered) {
  const std::u16string progId(m::kSessionProgId);
  platform::ProgIdRegistry::Unregister(progId);
  EXPECT_THROW(platform::ProgIdRegistry::Create(progId), platform::DispatchError);
  component::RegisterMessagingComponent();
  DispatchPtr session = platform::ProgIdRegistry::Create(progId);
  ASSERT_TRUE(session);
  session->Call(m::kInitialiseSession, {Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
  EXPECT_TRUE(session->Call(m::kDefaultFolderOfKind, {int32_t(16)}).dispatch());
  EXPECT_THROW(session->Call(m::kDefaultFolderOfKind, {int32_t(6)}), platform::DispatchError);
  platform::ProgIdRegistry::Unregister(progId);
}

}  // namespace
