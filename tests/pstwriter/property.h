// Property values as the writer stores them: a MAPI property type and the
// value's bytes in on-disk form (little-endian integers, UTF-16LE strings
// without terminator, raw binary).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"

namespace pstw {

enum PropType : uint16_t {
  PT_SHORT = 0x0002,
  PT_LONG = 0x0003,
  PT_FLOAT = 0x0004,
  PT_DOUBLE = 0x0005,
  PT_CURRENCY = 0x0006,
  PT_APPTIME = 0x0007,
  PT_ERROR = 0x000A,
  PT_BOOLEAN = 0x000B,
  PT_OBJECT = 0x000D,
  PT_LONGLONG = 0x0014,
  PT_STRING8 = 0x001E,
  PT_UNICODE = 0x001F,
  PT_SYSTIME = 0x0040,
  PT_CLSID = 0x0048,
  PT_BINARY = 0x0102,
};

// Stored inline in a property context's 4-byte value field.
bool isInlineInPc(uint16_t type);
// Size of a fixed-width value in a table row; 0 means the row holds an HNID.
size_t fixedRowSize(uint16_t type);

struct Value {
  uint16_t type = 0;
  Bytes data;
  // Damage: above 1, a property context stores `data` (one block's worth)
  // as a data tree naming that one block `repeat` times.
  uint64_t repeat = 1;
  bool operator==(const Value&) const = default;
};

struct Guid {
  std::array<uint8_t, 16> bytes{};           // on-disk order (Data1..3 little-endian)
  static Guid parse(std::string_view text);  // "00062004-0000-0000-C000-000000000046"
  auto operator<=>(const Guid&) const = default;
};

// Property sets used by the messaging tests.
extern const Guid PS_MAPI;
extern const Guid PS_PUBLIC_STRINGS;
extern const Guid PSETID_Common;
extern const Guid PSETID_Address;
extern const Guid PSETID_Appointment;
extern const Guid PSETID_Task;

// A numeric named property: property set plus long ID (LID).
struct Named {
  Guid set;
  uint32_t lid = 0;
  auto operator<=>(const Named&) const = default;
};

// PT_UNICODE (UTF-16LE) as PT_STRING8 in Windows-1252, the code page of
// ANSI files: characters the page lacks become "?".
Bytes cp1252FromUtf16le(ByteView utf16le);
std::string utf8FromCp1252(ByteView cp1252);
// A value as an ANSI file stores it: PT_UNICODE becomes PT_STRING8, every
// other value stays (multi-valued strings are refused).
Value ansiValue(const Value& v);
// A column tag as an ANSI file declares it.
uint32_t ansiTag(uint32_t tag);

// UTF-8 to UTF-16LE, the encoding of PT_UNICODE values.
Bytes utf16le(std::string_view utf8);

// A set of properties keyed by property id (the high 16 bits of the tag) or
// by name. Setting a property replaces any earlier value of that id; a
// property that is never set is absent from the file.
class PropertyBag {
 public:
  template <class Key>
  void setString(Key k, std::string_view utf8) {
    put(k, {PT_UNICODE, utf16le(utf8)});
  }
  template <class Key>
  void setInt32(Key k, int32_t v) {
    put(k, {PT_LONG, le(uint32_t(v), 4)});
  }
  template <class Key>
  void setInt16(Key k, int16_t v) {
    put(k, {PT_SHORT, le(uint16_t(v), 2)});
  }
  template <class Key>
  void setInt64(Key k, int64_t v) {
    put(k, {PT_LONGLONG, le(uint64_t(v), 8)});
  }
  template <class Key>
  void setBool(Key k, bool v) {
    put(k, {PT_BOOLEAN, Bytes{uint8_t(v ? 1 : 0)}});
  }
  // FILETIME: 100 ns intervals since 1601-01-01 UTC; any 64-bit value.
  template <class Key>
  void setTime(Key k, uint64_t filetime) {
    put(k, {PT_SYSTIME, le(filetime, 8)});
  }
  template <class Key>
  void setBinary(Key k, ByteView data) {
    put(k, {PT_BINARY, Bytes(data.begin(), data.end())});
  }
  template <class Key>
  void setBinary(Key k, std::string_view data) {
    put(k, {PT_BINARY, Bytes(data.begin(), data.end())});
  }
  // Any type with its bytes already in on-disk form.
  template <class Key>
  void setRaw(Key k, uint16_t type, Bytes data) {
    put(k, {type, std::move(data)});
  }

  // Damage: a value that declares `times` copies of `block` while the file
  // holds the block once (see Value::repeat).
  template <class Key>
  void setRepeated(Key k, uint16_t type, Bytes block, uint64_t times) {
    put(k, {type, std::move(block), times});
  }

  void remove(uint16_t id) { byId_.erase(id); }
  void remove(const Named& n) { byName_.erase(n); }
  const Value* find(uint16_t id) const;
  const Value* find(const Named& n) const;

  const std::map<uint16_t, Value>& byId() const { return byId_; }
  const std::map<Named, Value>& byName() const { return byName_; }

 private:
  static Bytes le(uint64_t v, size_t n);
  void put(uint16_t id, Value v);
  void put(const Named& n, Value v) { byName_[n] = std::move(v); }

  std::map<uint16_t, Value> byId_;
  std::map<Named, Value> byName_;
};

}  // namespace pstw
