// Text conversions between the encodings the PST hands over and the UTF-16
// texts that records and the window hold.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Malformed UTF-8 becomes U+FFFD, one per bad sequence; never throws on input.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252, the "ANSI code page" of the texts this program meets.
// The five unassigned bytes map to the C1 controls of the same value.
std::u16string Cp1252ToUtf16(std::string_view bytes);

}  // namespace platform
