// libFuzzer target: the MSG writer's RTF compression, checked by a reader of
// the compressed form written here from MS-OXRTFCP alone: the header's
// sizes and CRC must hold and the runs must give the input back, byte for
// byte. The input is the RTF body as the PST holds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "component/rtf_compress.h"

namespace {

constexpr std::string_view kPrefix =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n"
    "\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Nothing when the stream is not well formed.
bool Decompress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  if (in.size() < 16) return false;
  const uint32_t compSize = Le32(in, 0), rawSize = Le32(in, 4);
  if (Le32(in, 8) != 0x75465A4C || compSize != in.size() - 4) return false;
  if (Le32(in, 12) != component::RtfCrc32(in.data() + 16, in.size() - 16)) return false;
  uint8_t dict[4096] = {};
  for (size_t i = 0; i < kPrefix.size(); ++i) dict[i] = static_cast<uint8_t>(kPrefix[i]);
  size_t write = kPrefix.size();
  size_t at = 16;
  while (at < in.size()) {
    const uint8_t control = in[at++];
    for (int bit = 0; bit < 8; ++bit) {
      if (control & (1 << bit)) {
        if (at + 2 > in.size()) return false;
        const uint16_t ref = static_cast<uint16_t>(in[at] << 8 | in[at + 1]);
        at += 2;
        const size_t offset = ref >> 4;
        const size_t length = (ref & 0xF) + 2;
        if (offset == write % 4096) return out.size() == rawSize;  // the end marker
        for (size_t k = 0; k < length; ++k) {
          const uint8_t c = dict[(offset + k) % 4096];
          dict[write++ % 4096] = c;
          out.push_back(c);
        }
      } else {
        if (at >= in.size()) return out.size() == rawSize;
        const uint8_t c = in[at++];
        dict[write++ % 4096] = c;
        out.push_back(c);
      }
    }
  }
  return out.size() == rawSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> compressed =
      component::CompressRtf(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<uint8_t> back;
  if (!Decompress(compressed, back)) std::abort();
  if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
  return 0;
}
