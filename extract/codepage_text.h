// Decoding of byte texts by a Windows code page number, for HTML bodies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// UTF-16 of `bytes` in the given code page when it is one we can decode
// (UTF-8, where a bad sequence becomes U+FFFD; the Windows, ISO-8859, KOI8
// and East Asian pages of the table, when the bytes are valid in them);
// otherwise Windows-1252.
std::u16string DecodeCodepage(std::string_view bytes, uint32_t codepage);
