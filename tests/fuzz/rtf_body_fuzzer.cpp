// libFuzzer target: the preview's reading of an RTF body. The input is the
// body's bytes, kept as Windows-1252 characters as the scan keeps them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text.h"
#include "preview/rtf_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string rtf = platform::Cp1252ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const ReadableRtf readable = MakeRtfReadable(rtf);
  // Each input character gives at most a few of the output's: a "\par" two,
  // an escaped byte of a double-byte page one, "\u" with its digits one.
  if (readable.text.size() > 2 * rtf.size() + 16) std::abort();
  return 0;
}
