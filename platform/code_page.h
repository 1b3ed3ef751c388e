// 8-bit texts in the Windows code page a message names for them (its
// PR_MESSAGE_CODEPAGE), as UTF-16.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The code page assumed when a message names none, or one we cannot decode.
constexpr uint32_t kDefaultCodePage = 1252;

// The code page of a message's 8-bit strings from its PR_MESSAGE_CODEPAGE:
// the default when it names none (or none that can be).
constexpr uint32_t MessageCodePage(std::optional<int32_t> given) {
  return given && *given > 0 ? static_cast<uint32_t>(*given) : kDefaultCodePage;
}

// Bytes the code page does not define become U+FFFD, one per byte. 1252,
// and any code page the system cannot convert from (or one that is not an
// 8-bit encoding at all, such as UTF-16), decode as Windows-1252.
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage);

}  // namespace platform
