#include "convert/source_message.h"

#include <cstdio>

#include "platform/code_page.h"
#include "platform/text.h"

namespace convert {

std::u16string WithoutPrefixMarker(std::u16string subject) {
  if (subject.size() >= 2 && subject[0] == u'\u0001') subject.erase(0, 2);
  return subject;
}

std::string TagText(uint32_t tag) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", tag);
  return buffer;
}

const SourceProperty* PropertySet::Find(uint16_t id) const {
  for (const auto& p : properties)
    if (p.id() == id) return &p;
  return nullptr;
}

std::optional<std::u16string> PropertySet::Text(uint16_t id, uint32_t codePage) const {
  const SourceProperty* p = Find(id);
  if (!p) return std::nullopt;
  if (p->type() == 0x001F) {
    std::u16string text(p->value.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(p->value[2 * i] | p->value[2 * i + 1] << 8);
    return text;
  }
  if (p->type() == 0x001E)
    return platform::CodePageToUtf16(std::string_view(reinterpret_cast<const char*>(p->value.data()), p->value.size()),
                                     codePage);
  return std::nullopt;
}

std::optional<int32_t> PropertySet::Int32(uint16_t id) const {
  const SourceProperty* p = Find(id);
  if (!p || p->type() != 0x0003 || p->value.size() != 4) return std::nullopt;
  return static_cast<int32_t>(p->value[0] | p->value[1] << 8 | p->value[2] << 16 | uint32_t{p->value[3]} << 24);
}

std::optional<uint64_t> PropertySet::Filetime(uint16_t id) const {
  const SourceProperty* p = Find(id);
  if (!p || p->type() != 0x0040 || p->value.size() != 8) return std::nullopt;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p->value[i];
  return v;
}

std::optional<std::u16string> SourceMessage::Subject() const {
  if (auto subject = props.Text(0x0037, CodePage())) return WithoutPrefixMarker(std::move(*subject));
  return std::nullopt;
}

bool IsStoreInternal(uint16_t id, bool onRecipient) {
  if ((id & 0xFF00) == 0x6700) return true;  // the PST's own bookkeeping
  switch (id) {
    case 0x0E09:  // parent entry id
    case 0x0E0A:  // sent-mail entry id
    case 0x0E08:  // message size: the store's figure, not the file's
    case 0x0FF4:  // access
    case 0x0FF6:  // instance key
    case 0x0FF7:  // access level
    case 0x0FF8:  // mapping signature
    case 0x0FFA:  // store record key
    case 0x0FFB:  // store entry id
    case 0x0FFE:  // object type
    case 0x3414:  // store provider
    case 0x340D:  // store support mask
    case 0x340E:  // store state
    case 0x0E21:  // attachment number: the MSG gives its own
    case 0x3000:  // row id
      return true;
    case 0x0FF9:  // record key
    case 0x0FFF:  // entry id: in the store for a message, an address for a recipient
      return !onRecipient;
    default:
      return false;
  }
}

uint32_t SourceMessage::CodePage() const { return platform::MessageCodePage(props.Int32(0x3FFD)); }

}  // namespace convert
