#include "component/rtf_compress.h"

#include <array>
#include <string>

namespace component {

namespace {

constexpr std::string_view kPrefix =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n"
    "\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kPrefix.size() == 207);

constexpr size_t kDictionary = 4096;
constexpr size_t kMaxMatch = 17;
constexpr int kMaxChain = 48;

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

uint32_t RtfCrc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = CrcTable();
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::vector<uint8_t> CompressRtf(std::string_view rtf) {
  // Positions are absolute in prefix + rtf; position p sits at p % 4096 in
  // the dictionary, so a source is usable while fewer than 4,096 bytes lie
  // between it and the write position. Sources are found by chains of equal
  // two-byte starts.
  std::string text;
  text.reserve(kPrefix.size() + rtf.size());
  text.append(kPrefix);
  text.append(rtf);
  const size_t end = text.size();
  std::vector<int32_t> head(65536, -1);
  std::vector<int32_t> prev(kDictionary, -1);
  auto key = [&](size_t p) { return (uint8_t(text[p]) << 8) | uint8_t(text[p + 1]); };
  size_t inserted = 0;
  auto insertUpTo = [&](size_t limit) {  // chains every position before `limit`
    for (; inserted < limit && inserted + 1 < end; ++inserted) {
      const int k = key(inserted);
      prev[inserted % kDictionary] = head[k];
      head[k] = int32_t(inserted);
    }
  };

  std::vector<uint8_t> out(16, 0);
  size_t pos = kPrefix.size();
  size_t control = 0;
  int bit = 8;
  auto token = [&](bool reference) {
    if (bit == 8) {
      control = out.size();
      out.push_back(0);
      bit = 0;
    }
    if (reference) out[control] |= uint8_t(1u << bit);
    ++bit;
  };
  while (pos < end) {
    insertUpTo(pos);
    size_t bestLength = 0, bestFrom = 0;
    if (pos + 1 < end) {
      int32_t from = head[key(pos)];
      for (int steps = 0; from >= 0 && steps < kMaxChain; ++steps) {
        const size_t f = size_t(from);
        if (pos - f >= kDictionary) break;  // overwritten since
        size_t n = 0;
        while (n < kMaxMatch && pos + n < end && text[f + n] == text[pos + n]) ++n;
        if (n > bestLength) {
          bestLength = n;
          bestFrom = f;
          if (n == kMaxMatch) break;
        }
        const int32_t next = prev[f % kDictionary];
        if (next >= from) break;  // slot reused by a later position
        from = next;
      }
    }
    if (bestLength >= 2) {
      token(true);
      const uint16_t ref = uint16_t(((bestFrom % kDictionary) << 4) | (bestLength - 2));
      out.push_back(uint8_t(ref >> 8));
      out.push_back(uint8_t(ref));
      pos += bestLength;
    } else {
      token(false);
      out.push_back(uint8_t(text[pos]));
      ++pos;
    }
  }
  // The end: a reference to the write position itself.
  token(true);
  const uint16_t last = uint16_t((pos % kDictionary) << 4);
  out.push_back(uint8_t(last >> 8));
  out.push_back(uint8_t(last));

  Put32(out, 0, uint32_t(out.size() - 4));
  Put32(out, 4, uint32_t(rtf.size()));
  Put32(out, 8, 0x75465A4C);  // "LZFu"
  Put32(out, 12, RtfCrc32(out.data() + 16, out.size() - 16));
  return out;
}

}  // namespace component
