#include "component/properties.h"

#include <cmath>

namespace component {

using platform::Status;

const PropValue* Properties::Find(uint16_t id) const {
  auto it = tagged_.find(id);
  return it == tagged_.end() ? nullptr : &it->second;
}

void Properties::SetNamed(const PropertyName& name, PropValue value) {
  const auto [it, added] = namedAt_.try_emplace(name, named_.size());
  if (added)
    named_.emplace_back(name, std::move(value));
  else
    named_[it->second].second = std::move(value);
}

const PropValue* Properties::FindNamed(const PropertyName& name) const {
  const auto it = namedAt_.find(name);
  return it == namedAt_.end() ? nullptr : &named_[it->second].second;
}

namespace {
std::vector<uint8_t> Le(uint64_t v, size_t size) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(v >> (8 * i));
  return b;
}
}  // namespace

void Properties::SetUnicode(uint16_t id, std::u16string_view text) { Set(id, {0x001F, Utf16Bytes(text)}); }
void Properties::SetInt32(uint16_t id, int32_t value) { Set(id, {0x0003, Le(uint32_t(value), 4)}); }
void Properties::SetBool(uint16_t id, bool value) { Set(id, {0x000B, Le(value ? 1 : 0, 2)}); }
void Properties::SetTime(uint16_t id, uint64_t filetime) { Set(id, {0x0040, Le(filetime, 8)}); }
void Properties::SetBinary(uint16_t id, std::vector<uint8_t> bytes) { Set(id, {0x0102, std::move(bytes)}); }

std::optional<std::u16string> Properties::Unicode(uint16_t id) const {
  const PropValue* v = Find(id);
  if (!v || v->type != 0x001F) return std::nullopt;
  return Utf16FromBytes(v->bytes);
}

std::optional<int32_t> Properties::Int32(uint16_t id) const {
  const PropValue* v = Find(id);
  if (!v || v->type != 0x0003 || v->bytes.size() != 4) return std::nullopt;
  return int32_t(uint32_t(v->bytes[0]) | uint32_t(v->bytes[1]) << 8 | uint32_t(v->bytes[2]) << 16 |
                 uint32_t(v->bytes[3]) << 24);
}

size_t FixedSize(uint16_t type) {
  switch (type & ~0x1000) {
    case 0x0002: return 2;  // PtypInteger16
    case 0x0003: return 4;  // PtypInteger32
    case 0x0004: return 4;  // PtypFloating32
    case 0x0005: return 8;  // PtypFloating64
    case 0x0006: return 8;  // PtypCurrency
    case 0x0007: return 8;  // PtypFloatingTime
    case 0x000A: return 4;  // PtypErrorCode
    case 0x000B: return 2;  // PtypBoolean, as 16 bits on disk
    case 0x0014: return 8;  // PtypInteger64
    case 0x0040: return 8;  // PtypTime
    case 0x0048: return 16;  // PtypGuid
    default: return 0;
  }
}

bool IsKnownType(uint16_t type) {
  const uint16_t base = type & ~0x1000;
  if (FixedSize(base) != 0) return type != 0x100A && type != 0x100B;  // no multi-valued errors or booleans
  switch (base) {
    case 0x001E: case 0x001F: case 0x0102: return true;
    case 0x00FB: case 0x00FD: case 0x00FE: return (type & 0x1000) == 0;  // server id, restriction, rule action
    default: return false;
  }
}

bool SplitMultiValue(const std::vector<uint8_t>& bytes, std::vector<std::pair<size_t, size_t>>* spans) {
  auto read32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  spans->clear();
  if (bytes.size() < 4) return false;
  const uint32_t count = read32(0);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < 4) return false;
    const uint32_t length = read32(at);
    at += 4;
    if (bytes.size() - at < length) return false;
    spans->emplace_back(at, length);
    at += length;
  }
  return at == bytes.size();
}

Status CheckValue(const PropValue& value) {
  auto bad = [&](const char* why) {
    char type[8];
    std::snprintf(type, sizeof type, "%04X", value.type);
    return Status::Error(Status::Kind::kInvalidArgument, std::string("property value of type ") + type + ": " + why);
  };
  if (!IsKnownType(value.type)) return bad("type not supported");
  const uint16_t base = value.type & ~0x1000;
  const size_t fixed = FixedSize(base);
  if (value.type & 0x1000) {
    std::vector<std::pair<size_t, size_t>> spans;
    if (!SplitMultiValue(value.bytes, &spans)) return bad("malformed multi-valued encoding");
    for (auto [at, length] : spans) {
      if (fixed && length != fixed) return bad("value of the wrong size");
      if (base == 0x001F && length % 2) return bad("odd UTF-16 length");
    }
    return Status::Ok();
  }
  if (fixed && value.bytes.size() != fixed) return bad("value of the wrong size");
  if (base == 0x001F && value.bytes.size() % 2) return bad("odd UTF-16 length");
  return Status::Ok();
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> b(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    b[2 * i] = uint8_t(text[i]);
    b[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  return b;
}

std::u16string Utf16FromBytes(const std::vector<uint8_t>& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return s;
}

bool ParseGuid(std::u16string_view text, Guid* guid) {
  if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  std::vector<uint8_t> raw;  // the 16 bytes in text order
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != u'-') return false;
      ++i;
      continue;
    }
    int byte = 0;
    for (int k = 0; k < 2; ++k, ++i) {
      const char16_t c = text[i];
      int d;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else return false;
      byte = byte * 16 + d;
    }
    raw.push_back(uint8_t(byte));
  }
  static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) (*guid)[i] = raw[kOrder[i]];
  return true;
}

uint64_t OleDateToFiletime(double days) {
  // Before 1899-12-30 the fraction still counts forward from midnight.
  const double whole = std::trunc(days);
  const double sinceEpoch = whole + std::fabs(days - whole) + 109205.0;  // days from 1601-01-01
  if (!(sinceEpoch > 0)) return 0;
  const double ticks = std::round(sinceEpoch * 86400.0 * 1000.0) * 10000.0;
  if (ticks >= 1.8e19) return UINT64_MAX;
  return uint64_t(ticks);
}

}  // namespace component
