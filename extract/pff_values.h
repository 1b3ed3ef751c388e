// Property reads through libpff, in one place: each gives the value or
// nothing (absent, or unreadable: the engine treats both alike). Texts are
// of any length, ending at their first zero: PT_UNICODE values (and the
// plain-text body) decoded here from their stored UTF-16, 8-bit ones
// converted by libpff with the file's code page. The UTF-16 reads keep a
// PT_UNICODE value exactly as stored; the UTF-8 ones replace a lone
// surrogate.
#pragma once

#include <libpff.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pff {

std::optional<std::string> ItemUtf8(libpff_item_t* item, int set, uint32_t type);
std::optional<std::u16string> ItemText(libpff_item_t* item, int set, uint32_t type);
std::optional<std::u16string> MessageText(libpff_item_t* message, uint32_t type);
std::optional<uint32_t> Item32(libpff_item_t* item, int set, uint32_t type);
std::optional<bool> ItemBoolean(libpff_item_t* item, int set, uint32_t type);
std::optional<uint64_t> ItemFiletime(libpff_item_t* item, int set, uint32_t type);

// The size of a value as stored, of whatever type, or nothing when absent.
// Asks for no more than the size: the value is not converted.
std::optional<uint64_t> StoredSize(libpff_item_t* item, int set, uint32_t type);

// Reads the `size` bytes of an entry's data a piece at a time, so a value
// libpff left unread (one larger than the file) fails at once, without
// memory for the size it declares.
bool ReadEntryData(libpff_record_entry_t* entry, size_t size, std::vector<uint8_t>* bytes);

// The number of record sets of an item (e.g. the recipients of a message).
bool NumberOfSets(libpff_item_t* item, uint32_t* count);

// A body of the message: 1 with its bytes, 0 when the message has none, -1
// when it cannot be read. `size` says whether the body exists at all.
enum class Body { Plain, Rtf, Html };
int BodySize(libpff_item_t* message, Body body, size_t* size);
// The bytes of any body (the plain-text one as UTF-8), or the plain-text
// body as UTF-16.
int ReadBody(libpff_item_t* message, Body body, size_t size, std::string* bytes);
int ReadPlainBody(libpff_item_t* message, size_t size, std::u16string* text);

// Owns a libpff item and frees it; Free() reports the library's result.
class Item {
 public:
  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item() { Free(); }
  libpff_item_t** Slot() { return &item_; }
  libpff_item_t* get() const { return item_; }
  bool Free() { return !item_ || libpff_item_free(&item_, nullptr) == 1; }

 private:
  libpff_item_t* item_ = nullptr;
};

}  // namespace pff
