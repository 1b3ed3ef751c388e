// libFuzzer target: decoding of an HTML body's bytes by its code page. The
// first input byte picks the code page among those the decoder knows (and
// two it does not); the rest are the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extract/codepage_text.h"

namespace {

constexpr uint32_t kPages[] = {65001, 1252, 874,   932,   936,   949,   950,   1250,  1251,  1253,  1254,
                               1255,  1256, 1257,  1258,  20866, 21866, 28592, 28593, 28594, 28595, 28596,
                               28597, 28598, 28599, 28605, 50220, 51932, 51949, 54936, 0,     1200};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t page = kPages[data[0] % (sizeof(kPages) / sizeof(kPages[0]))];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::u16string text = DecodeCodepage(bytes, page);
  // No page gives more than two UTF-16 units per byte (ISO-2022-JP's
  // escapes give none); a sequence that fails falls back to one per byte.
  if (text.size() > 2 * bytes.size()) std::abort();
  return 0;
}
