#include "component/item.h"

#include <cmath>
#include <cstring>

#include "component/messaging_component.h"
#include "component/rtf_compress.h"
#include "platform/code_page.h"
#include "platform/messaging_ids.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace component {

using platform::DispatchError;
using platform::InvokeKind;
using platform::Status;
using platform::Variant;

namespace {

// MAPI identifiers this file maps onto (MS-OXPROPS).
constexpr uint16_t kPrSubject = 0x0037;
constexpr uint16_t kPrSubjectPrefix = 0x003D;
constexpr uint16_t kPrNormalizedSubject = 0x0E1D;
constexpr uint16_t kPrMessageClass = 0x001A;
constexpr uint16_t kPrClientSubmitTime = 0x0039;
constexpr uint16_t kPrMessageDeliveryTime = 0x0E06;
constexpr uint16_t kPrMessageFlags = 0x0E07;
constexpr uint16_t kPrDisplayTo = 0x0E04;
constexpr uint16_t kPrDisplayCc = 0x0E03;
constexpr uint16_t kPrDisplayBcc = 0x0E02;
constexpr uint16_t kPrBody = 0x1000;
constexpr uint16_t kPrRtfCompressed = 0x1009;
constexpr uint16_t kPrRtfInSync = 0x0E1F;
constexpr uint16_t kPrHtml = 0x1013;
constexpr uint16_t kPrNativeBody = 0x1016;
constexpr uint16_t kPrInternetCpid = 0x3FDE;
constexpr uint16_t kPrMessageCodepage = 0x3FFD;
constexpr uint16_t kPrSenderName = 0x0C1A;
constexpr uint16_t kPrSenderAddrType = 0x0C1E;
constexpr uint16_t kPrSenderEmail = 0x0C1F;
constexpr uint16_t kPrSenderSmtp = 0x5D01;
constexpr uint16_t kPrSentReprName = 0x0042;
constexpr uint16_t kPrSentReprAddrType = 0x0064;
constexpr uint16_t kPrSentReprEmail = 0x0065;
constexpr uint16_t kPrSentReprSmtp = 0x5D02;
constexpr uint16_t kPrDisplayName = 0x3001;
constexpr uint16_t kPrAddrType = 0x3002;
constexpr uint16_t kPrEmailAddress = 0x3003;
constexpr uint16_t kPrSmtpAddress = 0x39FE;
constexpr uint16_t kPrRecipientType = 0x0C15;
constexpr uint16_t kPrObjectType = 0x0FFE;
constexpr uint16_t kPrDisplayType = 0x3900;
constexpr uint16_t kPrTransmittableDisplayName = 0x3A20;
constexpr uint16_t kPrAttachDataBin = 0x3701;
constexpr uint16_t kPrAttachExtension = 0x3703;
constexpr uint16_t kPrAttachFilename = 0x3704;
constexpr uint16_t kPrAttachLongFilename = 0x3707;
constexpr uint16_t kPrAttachSize = 0x0E20;
constexpr uint16_t kPrRenderingPosition = 0x370B;
constexpr uint16_t kPrGivenName = 0x3A06;
constexpr uint16_t kPrSurname = 0x3A11;

constexpr uint32_t kMsgFlagRead = 0x01;
constexpr uint32_t kMsgFlagUnsent = 0x08;
constexpr uint32_t kMsgFlagHasAttach = 0x10;
constexpr int32_t kObjectTypeMailUser = 6;
constexpr int32_t kObjectTypeAttachment = 7;

const Guid kPsetidAddress = {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const Guid kPsetidCommon = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kLidFileUnder = 0x8005;

PropertyName Named(const Guid& guid, uint32_t lid) {
  PropertyName n;
  n.guid = guid;
  n.number = lid;
  return n;
}

// Where each contact put lands (MS-OXOCNTC): a tagged id, or a named one.
struct ContactTarget {
  int32_t dispid;
  uint16_t id;        // 0: named
  const Guid* guid;
  uint32_t lid;
};

const ContactTarget kContactTargets[] = {
    {messaging::kContactOrganizationalId, 0x3A10, nullptr, 0},
    {messaging::kContactFullName, kPrDisplayName, nullptr, 0},
    {messaging::kContactGovernmentId, 0x3A07, nullptr, 0},
    {messaging::kContactTtyTddPhone, 0x3A4B, nullptr, 0},
    {messaging::kContactSecondBusinessPhone, 0x3A1B, nullptr, 0},
    {messaging::kContactRadioPhone, 0x3A1D, nullptr, 0},
    {messaging::kContactTelex, 0x3A2C, nullptr, 0},
    {messaging::kMileageText, 0, &kPsetidCommon, 0x8534},           // PidLidMileage
    {messaging::kContactGivenName, kPrGivenName, nullptr, 0},
    {messaging::kContactMiddleName, 0x3A44, nullptr, 0},
    {messaging::kContactSurname, kPrSurname, nullptr, 0},
    {messaging::kContactBusinessAddress, 0, &kPsetidAddress, 0x801B},  // PidLidWorkAddress
    {messaging::kContactSecondHomePhone, 0x3A2F, nullptr, 0},
    {messaging::kContactDepartment, 0x3A18, nullptr, 0},
    {messaging::kContactCarPhone, 0x3A1E, nullptr, 0},
    {messaging::kContactBusinessPostalCode, 0, &kPsetidAddress, 0x8048},
    {messaging::kContactBusinessStreet, 0, &kPsetidAddress, 0x8045},
    {messaging::kContactBusinessState, 0, &kPsetidAddress, 0x8047},
    {messaging::kContactBusinessCountry, 0, &kPsetidAddress, 0x8049},
    {messaging::kContactBusinessCity, 0, &kPsetidAddress, 0x8046},
    {messaging::kContactCallbackPhone, 0x3A02, nullptr, 0},
    {messaging::kContactSpareText, 0, &kPsetidAddress, 0x804F},  // PidLidContactUserField1
    {messaging::kContactOtherPhone, 0x3A1F, nullptr, 0},
    {messaging::kContactOtherStreet, 0x3A63, nullptr, 0},
    {messaging::kContactOtherState, 0x3A62, nullptr, 0},
    {messaging::kContactOtherCountry, 0x3A60, nullptr, 0},
    {messaging::kContactOtherCity, 0x3A5F, nullptr, 0},
    {messaging::kContactHomeState, 0x3A5C, nullptr, 0},
    {messaging::kContactHomeStreet, 0x3A5D, nullptr, 0},
    {messaging::kContactHomeCountry, 0x3A5A, nullptr, 0},
    {messaging::kContactBusinessHomePage, 0x3A51, nullptr, 0},
    {messaging::kContactPersonalHomePage, 0x3A50, nullptr, 0},
    {messaging::kContactNickname, 0x3A4F, nullptr, 0},
    {messaging::kContactManagerName, 0x3A4E, nullptr, 0},
    {messaging::kContactFreeBusyAddress, 0, &kPsetidAddress, 0x80D8},  // PidLidFreeBusyLocation
    {messaging::kContactOriginalDisplayName, 0x3A13, nullptr, 0},
    {messaging::kContactHomeCity, 0x3A59, nullptr, 0},
    {messaging::kContactCompanyMainPhone, 0x3A57, nullptr, 0},
    {messaging::kContactSpouseName, 0x3A48, nullptr, 0},
    {messaging::kContactProfession, 0x3A46, nullptr, 0},
    {messaging::kContactAssistantName, 0x3A30, nullptr, 0},
    {messaging::kContactAssistantPhone, 0x3A2E, nullptr, 0},
    {messaging::kContactIsdnNumber, 0x3A2D, nullptr, 0},
    {messaging::kContactPager, 0x3A21, nullptr, 0},
    {messaging::kContactOfficeLocation, 0x3A19, nullptr, 0},
    {messaging::kContactHomeFax, 0x3A25, nullptr, 0},
    {messaging::kContactLanguages, 0x3A0C, nullptr, 0},
    {messaging::kContactBusinessPhone, 0x3A08, nullptr, 0},
    {messaging::kContactBusinessFax, 0x3A24, nullptr, 0},
    {messaging::kContactHomePhone, 0x3A09, nullptr, 0},
    {messaging::kContactMobilePhone, 0x3A1C, nullptr, 0},
    {messaging::kContactCompanyName, 0x3A16, nullptr, 0},
    {messaging::kContactTitle, 0x3A17, nullptr, 0},
};

[[noreturn]] void Fail(int32_t code, const std::string& text) { throw DispatchError(code, text); }

void ExpectArgs(std::span<const Variant> args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) Fail(DispatchError::kBadParamCount, "wrong number of arguments");
}

int32_t CodeOf(const Status& s) {
  switch (s.kind()) {
    case Status::Kind::kExists: return kErrorFileExists;
    case Status::Kind::kNoSpace: return kErrorDiskFull;
    case Status::Kind::kInvalidArgument:
    case Status::Kind::kUnsupported: return kErrorInvalidArgument;
    default: return kErrorWriteFault;
  }
}

std::vector<uint8_t> Le(uint64_t v, size_t size) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(v >> (8 * i));
  return b;
}

std::vector<uint8_t> DoubleBytes(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return Le(bits, 8);
}

// 8-bit strings are kept as given until the save, when the code page the
// message names (PR_MESSAGE_CODEPAGE, perhaps set after them) turns them into
// Unicode ones: every string the file holds is a Unicode one.
PropValue Widen8BitStrings(PropValue v, uint32_t codePage) {
  if ((v.type & ~0x1000) != 0x001E) return v;
  auto widen = [&](const uint8_t* p, size_t n) {
    return Utf16Bytes(platform::CodePageToUtf16(std::string_view(reinterpret_cast<const char*>(p), n), codePage));
  };
  if (!(v.type & 0x1000)) return PropValue{0x001F, widen(v.bytes.data(), v.bytes.size())};
  std::vector<std::pair<size_t, size_t>> spans;
  if (!SplitMultiValue(v.bytes, &spans)) return v;  // CheckValue refused it already
  std::vector<uint8_t> out = Le(spans.size(), 4);
  for (auto [at, length] : spans) {
    std::vector<uint8_t> one = widen(v.bytes.data() + at, length);
    std::vector<uint8_t> n = Le(one.size(), 4);
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), one.begin(), one.end());
  }
  return PropValue{0x101F, std::move(out)};
}

void Widen8BitStrings(Properties& props, uint32_t codePage) {
  for (const auto& [id, value] : props.tagged())
    if ((value.type & ~0x1000) == 0x001E) props.Set(id, Widen8BitStrings(value, codePage));
  for (const auto& [name, value] : props.named())
    if ((value.type & ~0x1000) == 0x001E) props.SetNamed(name, Widen8BitStrings(value, codePage));
}

// The code page of a message's 8-bit strings, its recipients' and its
// attachments' included.
uint32_t CodePageOf(const Properties& message) { return platform::MessageCodePage(message.Int32(kPrMessageCodepage)); }

// A typed caller value as a property value of `type`.
PropValue ValueOf(uint16_t type, const Variant& v) {
  PropValue out{type, {}};
  if (v.type() == Variant::Type::kBytes) {
    out.bytes = v.bytes();
    if (type == 0x000B && (out.bytes.size() == 1 || out.bytes.size() == 4)) {
      bool any = false;
      for (uint8_t b : out.bytes) any = any || b;
      out.bytes = Le(any ? 1 : 0, 2);
    }
  } else {
    switch (type) {
      case 0x0002: out.bytes = Le(uint32_t(v.i4()), 2); break;
      case 0x0003:
      case 0x000A: out.bytes = Le(uint32_t(v.i4()), 4); break;
      case 0x0004: {
        const float f = float(v.type() == Variant::Type::kDate ? v.date().days : double(v.i8()));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out.bytes = Le(bits, 4);
        break;
      }
      case 0x0005:
      case 0x0007: out.bytes = DoubleBytes(v.type() == Variant::Type::kDate ? v.date().days : double(v.i8())); break;
      case 0x0006:
      case 0x0014: out.bytes = Le(uint64_t(v.i8()), 8); break;
      case 0x000B:
        out.bytes = Le(v.type() == Variant::Type::kBool ? v.boolean() : v.i4() != 0, 2);
        break;
      case 0x0040:
        out.bytes = Le(v.type() == Variant::Type::kDate ? OleDateToFiletime(v.date().days) : uint64_t(v.i8()), 8);
        break;
      case 0x001F:
      case 0x001E: out = PropValue{0x001F, Utf16Bytes(v.bstr())}; break;
      case 0x0048: {
        Guid g;
        if (!ParseGuid(v.bstr(), &g)) Fail(kErrorInvalidArgument, "not a GUID");
        out.bytes.assign(g.begin(), g.end());
        break;
      }
      default: Fail(DispatchError::kTypeMismatch, "this property type takes a byte array");
    }
  }
  Status s = CheckValue(out);
  if (!s.ok()) Fail(kErrorInvalidArgument, s.text());
  return out;
}

// kSetProperty(tag, value): the property, or nullopt args are bad.
std::pair<uint16_t, PropValue> TaggedArgs(std::span<const Variant> args) {
  ExpectArgs(args, 2, 2);
  const uint32_t tag = uint32_t(args[0].i4());
  const uint16_t id = uint16_t(tag >> 16);
  if (id >= 0x8000) Fail(kErrorInvalidArgument, "named properties are set by name (kSetNamedProperty)");
  if (id == 0) Fail(kErrorInvalidArgument, "property id 0");
  return {id, ValueOf(uint16_t(tag & 0xFFFF), args[1])};
}

std::pair<PropertyName, PropValue> NamedArgs(std::span<const Variant> args) {
  ExpectArgs(args, 4, 4);
  PropertyName name;
  if (!ParseGuid(args[0].bstr(), &name.guid)) Fail(kErrorInvalidArgument, "not a GUID");
  if (args[1].type() == Variant::Type::kBstr) {
    name.isString = true;
    name.name = args[1].bstr();
    if (name.name.empty()) Fail(kErrorInvalidArgument, "empty property name");
  } else {
    name.number = uint32_t(args[1].i4());
  }
  const int32_t type = args[2].i4();
  if (type <= 0 || type > 0xFFFF) Fail(kErrorInvalidArgument, "bad property type");
  return {name, ValueOf(uint16_t(type), args[3])};
}

void SetOn(Properties& props, int32_t dispid, std::span<const Variant> args) {
  if (dispid == messaging::kSetProperty) {
    auto [id, value] = TaggedArgs(args);
    props.Set(id, std::move(value));
  } else {
    auto [name, value] = NamedArgs(args);
    props.SetNamed(name, std::move(value));
  }
}

class RecipientObject : public platform::Dispatch {
 public:
  explicit RecipientObject(std::shared_ptr<MsgRecipient> r) : r_(std::move(r)) {}
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    if (kind == InvokeKind::kMethod && (dispid == messaging::kSetProperty || dispid == messaging::kSetNamedProperty)) {
      SetOn(r_->props, dispid, args);
      return {};
    }
    Fail(DispatchError::kUnknownName, "recipient has no such operation");
  }

 private:
  std::shared_ptr<MsgRecipient> r_;
};

class AttachmentObject : public platform::Dispatch {
 public:
  AttachmentObject(std::shared_ptr<AttachmentState> a, platform::FileMaker& maker) : a_(std::move(a)), maker_(maker) {}
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    if (kind == InvokeKind::kMethod && (dispid == messaging::kSetProperty || dispid == messaging::kSetNamedProperty)) {
      if (dispid == messaging::kSetProperty && !a_->embedded) {
        auto [id, value] = TaggedArgs(args);
        if (id == kPrAttachDataBin) {  // the data itself
          if (value.type != 0x0102) Fail(DispatchError::kTypeMismatch, "attachment data is binary");
          a_->attachment.data = std::move(value.bytes);
          a_->attachment.source.clear();
          return {};
        }
        a_->attachment.props.Set(id, std::move(value));
        return {};
      }
      SetOn(a_->attachment.props, dispid, args);
      return {};
    }
    if (kind == InvokeKind::kPropertyGet && dispid == messaging::kEmbeddedMessage) {
      if (!a_->embedded) Fail(kErrorInvalidArgument, "not an embedded message attachment");
      return platform::DispatchPtr(std::make_shared<ItemObject>(a_->embedded, std::filesystem::path(), maker_));
    }
    Fail(DispatchError::kUnknownName, "attachment has no such operation");
  }

 private:
  std::shared_ptr<AttachmentState> a_;
  platform::FileMaker& maker_;
};

// "RE: Hello" -> prefix "RE: ", normalized "Hello": one to three characters,
// no digits, spaces or colons among them, then ": ".
std::pair<std::u16string, std::u16string> SplitSubject(const std::u16string& subject) {
  for (size_t n = 1; n <= 3 && n + 1 < subject.size(); ++n) {
    const char16_t c = subject[n - 1];
    if ((c >= u'0' && c <= u'9') || c == u' ' || c == u':') break;
    if (subject[n] == u':' && subject[n + 1] == u' ') return {subject.substr(0, n + 2), subject.substr(n + 2)};
  }
  return {u"", subject};
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

// "name<address>" or a bare name.
std::pair<std::u16string, std::u16string> SplitNameAddress(const std::u16string& text) {
  const size_t open = text.rfind(u'<');
  if (open != std::u16string::npos && !text.empty() && text.back() == u'>')
    return {Trim(text.substr(0, open)), Trim(text.substr(open + 1, text.size() - open - 2))};
  return {Trim(text), u""};
}

bool LooksLikeSmtp(const std::u16string& address) {
  const size_t at = address.find(u'@');
  return at != std::u16string::npos && at > 0 && at + 1 < address.size();
}

void SetSender(Properties& p, const std::u16string& text, uint16_t name, uint16_t type, uint16_t email,
               uint16_t smtp) {
  auto [n, a] = SplitNameAddress(text);
  p.SetUnicode(name, n.empty() ? a : n);
  p.Remove(type);
  p.Remove(email);
  p.Remove(smtp);
  if (!a.empty()) {
    p.SetUnicode(email, a);
    p.SetUnicode(type, LooksLikeSmtp(a) ? u"SMTP" : u"EX");
    if (LooksLikeSmtp(a)) p.SetUnicode(smtp, a);
  }
}

std::shared_ptr<MsgRecipient> NewRecipient(const std::u16string& name, const std::u16string& address,
                                           const std::u16string& addressType, int32_t type) {
  auto r = std::make_shared<MsgRecipient>();
  r->props.SetInt32(kPrRecipientType, type);
  r->props.SetUnicode(kPrDisplayName, name.empty() ? address : name);
  r->props.SetUnicode(kPrTransmittableDisplayName, name.empty() ? address : name);
  if (!address.empty()) r->props.SetUnicode(kPrEmailAddress, address);
  const std::u16string addrType = !addressType.empty() ? addressType : LooksLikeSmtp(address) ? u"SMTP" : u"";
  if (!addrType.empty()) r->props.SetUnicode(kPrAddrType, addrType);
  if (addrType == u"SMTP" && !address.empty()) r->props.SetUnicode(kPrSmtpAddress, address);
  r->props.SetInt32(kPrObjectType, kObjectTypeMailUser);
  r->props.SetInt32(kPrDisplayType, 0);
  return r;
}

// Entries of RecipientsText, as the mail writer joins them with " ;".
std::vector<std::shared_ptr<MsgRecipient>> RecipientsFromText(const std::u16string& text) {
  std::vector<std::shared_ptr<MsgRecipient>> out;
  size_t start = 0;
  while (start <= text.size() && out.size() < kMaxMsgRecipients) {
    size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string entry = Trim(text.substr(start, end - start));
    if (!entry.empty()) {
      auto [name, address] = SplitNameAddress(entry);
      if (address.empty() && LooksLikeSmtp(name) && name.find(u' ') == std::u16string::npos) address = name;
      out.push_back(NewRecipient(name, address, u"", messaging::kRecipientTo));
    }
    start = end + 1;
  }
  return out;
}

std::u16string FileExtension(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size()) return u"";
  return name.substr(dot);
}

std::string RtfBytes(const Variant& v) {
  if (v.type() == Variant::Type::kBytes) return std::string(v.bytes().begin(), v.bytes().end());
  std::string out;
  for (char16_t c : v.bstr()) {
    if (c < 0x100) out.push_back(char(c));
    else out += "\\u" + std::to_string(int16_t(c)) + "?";
  }
  return out;
}

// RTF in the uncompressed container ("MELA") is compressed; anything else is
// kept as given.
std::vector<uint8_t> CompressedFromMela(std::vector<uint8_t> bytes) {
  auto at = [&](size_t i) {
    return uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
  };
  if (bytes.size() < 16 || at(8) != 0x414C454D || at(0) != bytes.size() - 4 || at(4) != bytes.size() - 16) return bytes;
  return CompressRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 16, bytes.size() - 16));
}

// UTF-8 of a text straight into bytes (bodies are large; unpaired
// surrogates become U+FFFD).
std::vector<uint8_t> Utf8Bytes(std::u16string_view text) {
  std::vector<uint8_t> out(text.size() * 3);
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out[n++] = uint8_t(c);
    } else if (c < 0x800) {
      out[n++] = uint8_t(0xC0 | c >> 6);
      out[n++] = uint8_t(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = uint8_t(0xE0 | c >> 12);
      out[n++] = uint8_t(0x80 | (c >> 6 & 0x3F));
      out[n++] = uint8_t(0x80 | (c & 0x3F));
    } else {
      out[n++] = uint8_t(0xF0 | c >> 18);
      out[n++] = uint8_t(0x80 | (c >> 12 & 0x3F));
      out[n++] = uint8_t(0x80 | (c >> 6 & 0x3F));
      out[n++] = uint8_t(0x80 | (c & 0x3F));
    }
  }
  out.resize(n);
  return out;
}

}  // namespace

std::shared_ptr<ItemState> NewItemState(ItemKind kind) {
  auto s = std::make_shared<ItemState>();
  s->kind = kind;
  s->flags = kind == ItemKind::kMail ? kMsgFlagUnsent : 0;
  return s;
}

std::u16string SafeLeafName(std::u16string_view name) {
  static constexpr std::u16string_view kUnsafe = u"!\"$%&'*+/:;<>?@\\`~";
  std::u16string out;
  // C1 and bidirectional controls go: a name must read in its real order.
  const auto hidden = [](char16_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
  };
  for (char16_t c : name) {
    if (hidden(c)) continue;
    out.push_back(c < 0x20 || c == 0x7F || kUnsafe.find(c) != kUnsafe.npos ? u'_' : c);
  }
  if (out == u"." || out == u"..") out = u"_";
  if (out.empty()) out = u"Untitled";
  // Room for " (NNNN).msg" within the 255 bytes a name may take.
  while (platform::Utf16ToUtf8(out).size() > 200) {
    out.pop_back();
    if (!out.empty() && out.back() >= 0xD800 && out.back() < 0xDC00) out.pop_back();
  }
  return out;
}

std::u16string ItemFileName(const ItemState& item) {
  Properties props = item.props;
  Widen8BitStrings(props, CodePageOf(props));
  if (auto v = props.Unicode(kPrDisplayName); v && !v->empty()) return SafeLeafName(*v);
  if (const PropValue* f = props.FindNamed(Named(kPsetidAddress, kLidFileUnder));
      f && f->type == 0x001F && !f->bytes.empty())
    return SafeLeafName(Utf16FromBytes(f->bytes));
  std::u16string given = props.Unicode(kPrGivenName).value_or(u"");
  const std::u16string surname = props.Unicode(kPrSurname).value_or(u"");
  if (!given.empty() && !surname.empty()) given += u" ";
  given += surname;
  if (given.empty() && item.kind == ItemKind::kMail) given = props.Unicode(kPrSubject).value_or(u"");
  return SafeLeafName(given);
}

MsgMessage Snapshot(const ItemState& item) {
  MsgMessage m;
  m.props = item.props;
  Properties& p = m.props;
  const uint32_t codePage = CodePageOf(p);
  Widen8BitStrings(p, codePage);
  if (!p.Find(kPrMessageClass)) p.SetUnicode(kPrMessageClass, item.kind == ItemKind::kMail ? u"IPM.Note" : u"IPM.Contact");
  if (item.kind == ItemKind::kContact && !p.Find(kPrSubject))
    if (auto name = p.Unicode(kPrDisplayName)) p.SetUnicode(kPrSubject, *name);
  p.SetInt32(kPrMessageFlags, int32_t(item.flags | (item.attachments.empty() ? 0 : kMsgFlagHasAttach)));

  for (const auto& r : item.recipients) {
    auto copy = std::make_shared<MsgRecipient>(*r);
    Widen8BitStrings(copy->props, codePage);
    m.recipients.push_back(std::move(copy));
  }
  if (m.recipients.empty() && item.recipientsText) m.recipients = RecipientsFromText(*item.recipientsText);
  const uint16_t displayIds[] = {kPrDisplayTo, kPrDisplayCc, kPrDisplayBcc};
  for (int type = messaging::kRecipientTo; type <= messaging::kRecipientBcc; ++type) {
    const uint16_t id = displayIds[type - 1];
    if (p.Find(id)) continue;
    std::u16string names;
    for (const auto& r : m.recipients) {
      if (r->props.Int32(kPrRecipientType) != type) continue;
      if (!names.empty()) names += u"; ";
      names += r->props.Unicode(kPrDisplayName).value_or(u"");
    }
    if (!names.empty() || type == messaging::kRecipientTo) p.SetUnicode(id, names);
  }

  for (const auto& state : item.attachments) {
    auto a = std::make_shared<MsgAttachment>(state->attachment);
    Properties& ap = a->props;
    Widen8BitStrings(ap, codePage);
    if (!ap.Find(kPrObjectType)) ap.SetInt32(kPrObjectType, kObjectTypeAttachment);
    if (!ap.Find(kPrRenderingPosition)) ap.SetInt32(kPrRenderingPosition, -1);
    if (state->embedded) {
      a->embedded = std::make_shared<MsgMessage>(Snapshot(*state->embedded));
      if (!ap.Find(kPrDisplayName))
        ap.SetUnicode(kPrDisplayName, a->embedded->props.Unicode(kPrSubject).value_or(u""));
    } else {
      std::u16string name = ap.Unicode(kPrAttachLongFilename).value_or(u"");
      if (name.empty()) name = ap.Unicode(kPrAttachFilename).value_or(u"");
      if (name.empty() && !a->source.empty()) name = platform::Utf8ToUtf16(a->source.filename().string());
      if (!name.empty()) {
        if (!ap.Find(kPrAttachLongFilename)) ap.SetUnicode(kPrAttachLongFilename, name);
        if (!ap.Find(kPrAttachFilename)) ap.SetUnicode(kPrAttachFilename, name);
        if (!ap.Find(kPrDisplayName)) ap.SetUnicode(kPrDisplayName, name);
        if (!ap.Find(kPrAttachExtension)) ap.SetUnicode(kPrAttachExtension, FileExtension(name));
      }
      if (!ap.Find(kPrAttachSize)) {
        std::error_code ec;
        const uint64_t size = a->source.empty() ? a->data.size() : std::filesystem::file_size(a->source, ec);
        if (!ec) ap.SetInt32(kPrAttachSize, int32_t(std::min<uint64_t>(size, 0x7FFFFFFF)));
      }
    }
    m.attachments.push_back(std::move(a));
  }
  return m;
}

void ItemObject::Put(int32_t dispid, const Variant& value) {
  Properties& p = state_->props;
  switch (dispid) {
    case messaging::kSubjectText: {
      const std::u16string subject = value.bstr();
      auto [prefix, normalized] = SplitSubject(subject);
      p.SetUnicode(kPrSubject, subject);
      p.SetUnicode(kPrSubjectPrefix, prefix);
      p.SetUnicode(kPrNormalizedSubject, normalized);
      return;
    }
    case messaging::kBodyText: p.SetUnicode(kPrBody, value.bstr()); return;
    case messaging::kHtmlBodyText: {
      p.SetBinary(kPrHtml, Utf8Bytes(value.bstr()));
      p.SetInt32(kPrInternetCpid, 65001);
      return;
    }
    case messaging::kBodyFormatCode: {
      // Outlook's body formats (1 plain, 2 HTML, 3 RTF) as the native body kinds.
      const int32_t code = value.i4();
      if (code == 0) p.Remove(kPrNativeBody);
      else if (code == 1) p.SetInt32(kPrNativeBody, 1);
      else if (code == 2) p.SetInt32(kPrNativeBody, 3);
      else if (code == 3) p.SetInt32(kPrNativeBody, 2);
      else Fail(kErrorInvalidArgument, "unknown body format " + std::to_string(code));
      return;
    }
    case messaging::kRtfBodyText:
      p.SetBinary(kPrRtfCompressed, CompressRtf(RtfBytes(value)));
      p.SetBool(kPrRtfInSync, true);
      return;
    case messaging::kDateA: p.SetTime(kPrClientSubmitTime, OleDateToFiletime(value.date().days)); return;
    case messaging::kDateB: p.SetTime(kPrMessageDeliveryTime, OleDateToFiletime(value.date().days)); return;
    case messaging::kSenderTextA:
      SetSender(p, value.bstr(), kPrSenderName, kPrSenderAddrType, kPrSenderEmail, kPrSenderSmtp);
      return;
    case messaging::kSenderTextB:
      SetSender(p, value.bstr(), kPrSentReprName, kPrSentReprAddrType, kPrSentReprEmail, kPrSentReprSmtp);
      return;
    case messaging::kFlagA:
      if (value.boolean()) state_->flags &= ~kMsgFlagUnsent;
      else state_->flags |= kMsgFlagUnsent;
      return;
    case messaging::kFlagB:
      if (value.boolean()) state_->flags |= kMsgFlagRead;
      else state_->flags &= ~kMsgFlagRead;
      return;
    case messaging::kRecipientsText: state_->recipientsText = value.bstr(); return;
    default: break;
  }
  for (const ContactTarget& t : kContactTargets) {
    if (t.dispid != dispid) continue;
    if (t.id) p.SetUnicode(t.id, value.bstr());
    else p.SetNamed(Named(*t.guid, t.lid), PropValue{0x001F, Utf16Bytes(value.bstr())});
    return;
  }
  Fail(DispatchError::kUnknownName, "item has no property " + std::to_string(dispid));
}

Variant ItemObject::Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) {
  if (kind == InvokeKind::kPropertyPut) {
    ExpectArgs(args, 1, 1);
    Put(dispid, args[0]);
    return {};
  }
  if (kind != InvokeKind::kMethod) Fail(DispatchError::kUnknownName, "item has no such property to get");
  switch (dispid) {
    case messaging::kSaveToFile: {
      ExpectArgs(args, 1, 2);
      if (args.size() == 2 && args[1].i4() != messaging::kSaveFormatMsg)
        Fail(kErrorInvalidArgument, "only the MSG format (3) is written");
      if (args[0].bstr().empty()) Fail(kErrorInvalidArgument, "empty file path");
      const Status s = SaveMsgFile(Snapshot(*state_), platform::NativePath(args[0].bstr()), maker_);
      if (!s.ok()) Fail(CodeOf(s), s.text());
      return {};
    }
    case messaging::kSaveItem: {
      ExpectArgs(args, 0, 0);
      if (folder_.empty()) Fail(kErrorInvalidArgument, "this folder keeps no files; use SaveToFile");
      const MsgMessage message = Snapshot(*state_);
      const std::u16string base = ItemFileName(*state_);
      for (int n = 1; n <= 10000; ++n) {
        const std::u16string leaf = base + (n > 1 ? u" (" + platform::Utf8ToUtf16(std::to_string(n)) + u")" : u"") + u".msg";
        const Status s = SaveMsgFile(message, folder_ / platform::Utf16ToUtf8(leaf), maker_);
        if (s.ok()) return {};
        if (s.kind() != Status::Kind::kExists) Fail(CodeOf(s), s.text());
      }
      Fail(kErrorFileExists, "no free file name for " + platform::Utf16ToUtf8(base));
    }
    case messaging::kAddRecipient: {
      ExpectArgs(args, 1, 4);
      const int32_t type = args.size() > 3 ? args[3].i4() : messaging::kRecipientTo;
      if (type < messaging::kRecipientTo || type > messaging::kRecipientBcc)
        Fail(kErrorInvalidArgument, "recipient type must be 1 (To), 2 (Cc) or 3 (Bcc)");
      if (state_->recipients.size() >= kMaxMsgRecipients) Fail(kErrorInvalidArgument, "an MSG file holds at most 2048 recipients");
      auto r = NewRecipient(args[0].bstr(), args.size() > 1 ? args[1].bstr() : u"",
                            args.size() > 2 ? args[2].bstr() : u"", type);
      state_->recipients.push_back(r);
      return platform::DispatchPtr(std::make_shared<RecipientObject>(r));
    }
    case messaging::kAddAttachment:
    case messaging::kAddEmbeddedMessage: {
      if (state_->attachments.size() >= kMaxMsgAttachments) Fail(kErrorInvalidArgument, "an MSG file holds at most 2048 attachments");
      auto a = std::make_shared<AttachmentState>();
      if (dispid == messaging::kAddEmbeddedMessage) {
        ExpectArgs(args, 0, 0);
        a->embedded = NewItemState(ItemKind::kMail);
      } else {
        ExpectArgs(args, 1, 1);
        if (args[0].type() == Variant::Type::kBytes) a->attachment.data = args[0].bytes();
        else if (args[0].bstr().empty()) Fail(kErrorInvalidArgument, "empty attachment path");
        else a->attachment.source = platform::NativePath(args[0].bstr());
      }
      state_->attachments.push_back(a);
      return platform::DispatchPtr(std::make_shared<AttachmentObject>(a, maker_));
    }
    case messaging::kSetProperty: {
      auto [id, value] = TaggedArgs(args);
      if (id == kPrRtfCompressed && value.type == 0x0102) {
        value.bytes = CompressedFromMela(std::move(value.bytes));
        state_->props.Set(id, std::move(value));
        return {};
      }
      if (id == kPrMessageFlags && value.type == 0x0003) {
        state_->flags = uint32_t(value.bytes[0] | value.bytes[1] << 8 | value.bytes[2] << 16 | uint32_t(value.bytes[3]) << 24) & ~kMsgFlagHasAttach;
        return {};
      }
      state_->props.Set(id, std::move(value));
      return {};
    }
    case messaging::kSetNamedProperty: SetOn(state_->props, dispid, args); return {};
    default: break;
  }
  Fail(DispatchError::kUnknownName, "item has no method " + std::to_string(dispid));
}

}  // namespace component
