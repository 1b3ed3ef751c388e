// MAPI property values as the component keeps them until a save, and the
// conversions from the caller's typed values.
//
// Every value is held in one byte encoding, whatever its type: fixed-size
// types as their little-endian bytes (2, 4, 8 or 16), PT_UNICODE as UTF-16LE
// without a terminator, PT_STRING8 as its bytes, binary types as the bytes;
// multi-valued types as a 4-byte count, then per value a 4-byte length and
// the value's bytes in the single-valued encoding.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace component {

struct PropValue {
  uint16_t type = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const PropValue&) const = default;
};

// A GUID in its on-disk byte order (the first three fields little-endian).
using Guid = std::array<uint8_t, 16>;

// A named property: its property set and either a number or a name.
struct PropertyName {
  Guid guid{};
  bool isString = false;
  uint32_t number = 0;
  std::u16string name;
  auto operator<=>(const PropertyName&) const = default;
};

// The properties of one message, recipient or attachment. Setting an id (or
// a name) again replaces its value, whatever the type.
class Properties {
 public:
  void Set(uint16_t id, PropValue value) { tagged_[id] = std::move(value); }
  void Remove(uint16_t id) { tagged_.erase(id); }
  const PropValue* Find(uint16_t id) const;
  void SetNamed(const PropertyName& name, PropValue value);
  const PropValue* FindNamed(const PropertyName& name) const;

  void SetUnicode(uint16_t id, std::u16string_view text);
  void SetInt32(uint16_t id, int32_t value);
  void SetBool(uint16_t id, bool value);
  void SetTime(uint16_t id, uint64_t filetime);
  void SetBinary(uint16_t id, std::vector<uint8_t> bytes);
  std::optional<std::u16string> Unicode(uint16_t id) const;
  std::optional<int32_t> Int32(uint16_t id) const;

  const std::map<uint16_t, PropValue>& tagged() const { return tagged_; }
  const std::vector<std::pair<PropertyName, PropValue>>& named() const { return named_; }

 private:
  std::map<uint16_t, PropValue> tagged_;
  std::vector<std::pair<PropertyName, PropValue>> named_;  // in the order first set
  std::map<PropertyName, size_t> namedAt_;                 // each name's place in named_
};

// The size of a fixed-size single value of `type` (without the multi-valued
// bit), or 0 for a variable-length type.
size_t FixedSize(uint16_t type);
bool IsKnownType(uint16_t type);
// Whether the bytes are a well-formed value of the type.
platform::Status CheckValue(const PropValue& value);
// The values of a multi-valued encoding; false when it is malformed.
bool SplitMultiValue(const std::vector<uint8_t>& bytes, std::vector<std::pair<size_t, size_t>>* spans);

std::vector<uint8_t> Utf16Bytes(std::u16string_view text);
std::u16string Utf16FromBytes(const std::vector<uint8_t>& bytes);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional.
bool ParseGuid(std::u16string_view text, Guid* guid);
// An OLE automation date as FILETIME ticks (100 ns since 1601-01-01 UTC);
// dates before 1601 give 0.
uint64_t OleDateToFiletime(double days);

}  // namespace component
