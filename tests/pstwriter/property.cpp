#include "property.h"

#include <stdexcept>

namespace pstw {

bool isInlineInPc(uint16_t type) {
  switch (type) {
    case PT_SHORT:
    case PT_LONG:
    case PT_FLOAT:
    case PT_ERROR:
    case PT_BOOLEAN:
      return true;
    default:
      return false;
  }
}

size_t fixedRowSize(uint16_t type) {
  switch (type) {
    case PT_BOOLEAN:
      return 1;
    case PT_SHORT:
      return 2;
    case PT_LONG:
    case PT_FLOAT:
    case PT_ERROR:
      return 4;
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_LONGLONG:
    case PT_SYSTIME:
      return 8;
    default:
      return 0;
  }
}

Guid Guid::parse(std::string_view text) {
  std::string hex;
  for (char c : text)
    if (c != '-' && c != '{' && c != '}') hex += c;
  if (hex.size() != 32) throw std::invalid_argument("bad GUID");
  uint8_t raw[16];
  for (int i = 0; i < 16; ++i) raw[i] = uint8_t(std::stoul(hex.substr(size_t(2 * i), 2), nullptr, 16));
  Guid g;
  // Data1, Data2 and Data3 are little-endian on disk; Data4 is a byte array.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g.bytes[size_t(i)] = raw[order[i]];
  return g;
}

const Guid PS_MAPI = Guid::parse("00020328-0000-0000-C000-000000000046");
const Guid PS_PUBLIC_STRINGS = Guid::parse("00020329-0000-0000-C000-000000000046");
const Guid PSETID_Common = Guid::parse("00062008-0000-0000-C000-000000000046");
const Guid PSETID_Address = Guid::parse("00062004-0000-0000-C000-000000000046");
const Guid PSETID_Appointment = Guid::parse("00062002-0000-0000-C000-000000000046");
const Guid PSETID_Task = Guid::parse("00062003-0000-0000-C000-000000000046");

namespace {
// 0x80..0x9F of Windows-1252; 0 where the page has no character.
constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

std::string utf8FromCp1252(ByteView in) {
  std::string out;
  for (uint8_t c : in) {
    uint32_t u = c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | u >> 6);
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | u >> 12);
      out += char(0x80 | (u >> 6 & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

Bytes cp1252FromUtf16le(ByteView in) {
  Bytes out;
  out.reserve(in.size() / 2);
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    const uint16_t u = uint16_t(in[i] | in[i + 1] << 8);
    if (u >= 0xDC00 && u <= 0xDFFF) continue;  // the second half of a pair: one "?" is enough
    uint8_t c = '?';
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      c = uint8_t(u);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == u) c = uint8_t(0x80 + k);
    }
    out.push_back(c);
  }
  return out;
}

Value ansiValue(const Value& v) {
  if (v.type == PT_UNICODE) return {PT_STRING8, cp1252FromUtf16le(v.data)};
  if (v.type == (PT_UNICODE | 0x1000)) throw std::logic_error("multi-valued strings in ANSI files are not written");
  return v;
}

uint32_t ansiTag(uint32_t tag) { return uint16_t(tag) == PT_UNICODE ? (tag & 0xFFFF0000u) | PT_STRING8 : tag; }

Bytes utf16le(std::string_view s) {
  Bytes out;
  out.reserve(s.size() * 2);
  auto unit = [&](uint32_t u) {
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07;
      len = 4;
    } else {
      throw std::invalid_argument("invalid UTF-8");
    }
    if (i + len > s.size()) throw std::invalid_argument("truncated UTF-8");
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

Bytes PropertyBag::le(uint64_t v, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
  return b;
}

void PropertyBag::put(uint16_t id, Value v) {
  if (id >= 0x8000) throw std::invalid_argument("ids from 0x8000 are named properties: use Named");
  byId_[id] = std::move(v);
}

const Value* PropertyBag::find(uint16_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &it->second;
}

const Value* PropertyBag::find(const Named& n) const {
  auto it = byName_.find(n);
  return it == byName_.end() ? nullptr : &it->second;
}

}  // namespace pstw
