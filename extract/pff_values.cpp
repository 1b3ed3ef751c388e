#include "extract/pff_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/mapi_tags.h"
#include "platform/text.h"

// The item value reads are marked deprecated in this libpff release but are
// the ones that read by property number across record sets.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace pff {
namespace {

std::string UpToZero(const std::string& buffer) {
  const size_t zero = buffer.find('\0');
  return zero == std::string::npos ? buffer : buffer.substr(0, zero);
}

// A PT_UNICODE value decoded here from its stored UTF-16LE, lone surrogates
// kept, or nothing when the item has no such value. libpff's own conversion
// (20180714) pairs surrogates wrongly: U+1F4C8 would come back as U+1F0C9.
std::optional<std::u16string> StoredUtf16(libpff_item_t* item, int set, uint32_t type) {
  libpff_record_set_t* records = nullptr;
  if (libpff_item_get_record_set_by_index(item, set, &records, nullptr) != 1) return std::nullopt;
  std::optional<std::u16string> text;
  libpff_record_entry_t* entry = nullptr;
  if (libpff_record_set_get_entry_by_type(records, type, mapi::kTypeUnicode, &entry, 0, nullptr) == 1) {
    size_t size = 0;
    if (libpff_record_entry_get_data_size(entry, &size, nullptr) == 1) {
      std::vector<uint8_t> bytes;
      if (ReadEntryData(entry, size, &bytes)) {
        std::u16string utf16(size / 2, u'\0');
        for (size_t i = 0; i < utf16.size(); ++i)
          utf16[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (const size_t zero = utf16.find(u'\0'); zero != std::u16string::npos) utf16.resize(zero);
        text = std::move(utf16);
      }
    }
    libpff_record_entry_free(&entry, nullptr);
  }
  libpff_record_set_free(&records, nullptr);
  return text;
}

std::optional<std::string> StoredUnicode(libpff_item_t* item, int set, uint32_t type) {
  if (auto text = StoredUtf16(item, set, type)) return platform::Utf16ToUtf8(*text);
  return std::nullopt;
}

// A text value as libpff converts it to UTF-8 (an 8-bit one with the file's
// code page), for values not stored as PT_UNICODE.
std::optional<std::string> ConvertedItemUtf8(libpff_item_t* item, int set, uint32_t type) {
  size_t size = 0;
  if (libpff_item_get_entry_value_utf8_string_size(item, set, type, &size, 0, nullptr) != 1) return std::nullopt;
  std::string buffer(size + 1, '\0');
  if (libpff_item_get_entry_value_utf8_string(item, set, type, reinterpret_cast<uint8_t*>(buffer.data()), buffer.size(),
                                              0, nullptr) != 1)
    return std::nullopt;
  return UpToZero(buffer);
}

std::optional<std::string> ConvertedMessageUtf8(libpff_item_t* message, uint32_t type) {
  size_t size = 0;
  if (libpff_message_get_entry_value_utf8_string_size(message, type, &size, nullptr) != 1) return std::nullopt;
  std::string buffer(size + 1, '\0');
  if (libpff_message_get_entry_value_utf8_string(message, type, reinterpret_cast<uint8_t*>(buffer.data()),
                                                 buffer.size(), nullptr) != 1)
    return std::nullopt;
  return UpToZero(buffer);
}

// The size of a value as stored, of the given type (0: any), or nothing when
// there is none.
std::optional<uint64_t> SizeOfStored(libpff_item_t* item, int set, uint32_t type, uint32_t valueType) {
  libpff_record_set_t* records = nullptr;
  if (libpff_item_get_record_set_by_index(item, set, &records, nullptr) != 1) return std::nullopt;
  std::optional<uint64_t> result;
  libpff_record_entry_t* entry = nullptr;
  const uint8_t flags = valueType == 0 ? LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE : 0;
  if (libpff_record_set_get_entry_by_type(records, type, valueType, &entry, flags, nullptr) == 1) {
    size_t size = 0;
    if (libpff_record_entry_get_data_size(entry, &size, nullptr) == 1) result = size;
    libpff_record_entry_free(&entry, nullptr);
  }
  libpff_record_set_free(&records, nullptr);
  return result;
}

}  // namespace

std::optional<uint64_t> StoredSize(libpff_item_t* item, int set, uint32_t type) {
  return SizeOfStored(item, set, type, 0);
}

bool ReadEntryData(libpff_record_entry_t* entry, size_t size, std::vector<uint8_t>* bytes) {
  constexpr size_t kPiece = size_t{1} << 20;
  bytes->clear();
  if (size == 0) return true;
  if (libpff_record_entry_seek_offset(entry, 0, SEEK_SET, nullptr) != 0) return false;
  while (bytes->size() < size) {
    const size_t at = bytes->size();
    bytes->resize(at + std::min(kPiece, size - at));
    const ssize_t got = libpff_record_entry_read_buffer(entry, bytes->data() + at, bytes->size() - at, nullptr);
    if (got <= 0) return false;
    bytes->resize(at + static_cast<size_t>(got));
  }
  return true;
}

bool NumberOfSets(libpff_item_t* item, uint32_t* count) {
  return libpff_item_get_number_of_sets(item, count, nullptr) == 1;
}

std::optional<std::string> ItemUtf8(libpff_item_t* item, int set, uint32_t type) {
  if (auto stored = StoredUnicode(item, set, type)) return stored;
  return ConvertedItemUtf8(item, set, type);
}

std::optional<std::u16string> ItemText(libpff_item_t* item, int set, uint32_t type) {
  if (auto stored = StoredUtf16(item, set, type)) return stored;
  if (auto converted = ConvertedItemUtf8(item, set, type)) return platform::Utf8ToUtf16(*converted);
  return std::nullopt;
}

std::optional<std::u16string> MessageText(libpff_item_t* message, uint32_t type) {
  if (auto stored = StoredUtf16(message, 0, type)) return stored;
  if (auto converted = ConvertedMessageUtf8(message, type)) return platform::Utf8ToUtf16(*converted);
  return std::nullopt;
}

std::optional<uint32_t> Item32(libpff_item_t* item, int set, uint32_t type) {
  uint32_t value = 0;
  if (libpff_item_get_entry_value_32bit(item, set, type, &value, 0, nullptr) != 1) return std::nullopt;
  return value;
}

std::optional<bool> ItemBoolean(libpff_item_t* item, int set, uint32_t type) {
  uint8_t value = 0;
  if (libpff_item_get_entry_value_boolean(item, set, type, &value, 0, nullptr) != 1) return std::nullopt;
  return value != 0;
}

std::optional<uint64_t> ItemFiletime(libpff_item_t* item, int set, uint32_t type) {
  uint64_t value = 0;
  if (libpff_item_get_entry_value_filetime(item, set, type, &value, 0, nullptr) != 1) return std::nullopt;
  return value;
}

int BodySize(libpff_item_t* message, Body body, size_t* size) {
  // A stored UTF-16 text needs no conversion to be sized: its bytes and a
  // terminator bound the UTF-8 libpff would make of it closely enough. An
  // empty one is left to libpff, which alone says whether it counts.
  if (body == Body::Plain) {
    if (auto stored = SizeOfStored(message, 0, mapi::kBody, mapi::kTypeUnicode); stored && *stored > 0) {
      *size = *stored + 1;
      return 1;
    }
  }
  switch (body) {
    case Body::Plain:
      return libpff_message_get_plain_text_body_size(message, size, nullptr);
    case Body::Rtf:
      return libpff_message_get_rtf_body_size(message, size, nullptr);
    case Body::Html:
      return libpff_message_get_html_body_size(message, size, nullptr);
  }
  return -1;
}

int ReadPlainBody(libpff_item_t* message, size_t size, std::u16string* text) {
  if (auto stored = StoredUtf16(message, 0, mapi::kBody)) {
    *text = std::move(*stored);
    return 1;
  }
  std::string bytes;
  const int result = ReadBody(message, Body::Plain, size, &bytes);
  if (result == 1) *text = platform::Utf8ToUtf16(bytes);
  return result;
}

int ReadBody(libpff_item_t* message, Body body, size_t size, std::string* bytes) {
  bytes->assign(size, '\0');
  auto* data = reinterpret_cast<uint8_t*>(bytes->data());
  int result = -1;
  switch (body) {
    case Body::Plain:
      result = libpff_message_get_plain_text_body(message, data, size, nullptr);
      break;
    case Body::Rtf:
      result = libpff_message_get_rtf_body(message, data, size, nullptr);
      break;
    case Body::Html:
      result = libpff_message_get_html_body(message, data, size, nullptr);
      break;
  }
  if (result != 1) {
    bytes->clear();
    return result;
  }
  *bytes = UpToZero(*bytes);
  return 1;
}

}  // namespace pff
