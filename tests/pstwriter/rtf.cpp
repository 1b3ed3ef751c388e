#include "crc32.h"
#include "message.h"

namespace pstw {

/*
 * Compressed RTF header: COMPSIZE (bytes after this field), RAWSIZE,
 * COMPTYPE, CRC. "MELA" stores the RTF as is with CRC 0. "LZFu" stores
 * tokens in groups of eight behind a flag byte (bit set = dictionary
 * reference); the stream ends with a reference to the current dictionary
 * write position, which starts at 207, the length of the preset
 * dictionary. This writer emits literals only, which every decoder
 * accepts; the CRC covers the bytes after the header.
 */
Bytes wrapRtf(std::string_view rtf, bool compress) {
  Bytes body;
  uint32_t type;
  if (!compress) {
    type = 0x414C454D;  // "MELA"
    body.assign(rtf.begin(), rtf.end());
  } else {
    type = 0x75465A4C;  // "LZFu"
    size_t i = 0;
    uint32_t pos = 207;
    for (;;) {
      size_t flagAt = body.size();
      body.push_back(0);
      int token = 0;
      for (; token < 8 && i < rtf.size(); ++token, ++i, pos = (pos + 1) % 4096) body.push_back(uint8_t(rtf[i]));
      if (token < 8) {
        body[flagAt] = uint8_t(1 << token);
        uint16_t ref = uint16_t(pos << 4);  // length nibble 0
        body.push_back(uint8_t(ref >> 8));
        body.push_back(uint8_t(ref));
        break;
      }
    }
  }
  Bytes out;
  ByteWriter w(out);
  w.u32(uint32_t(body.size() + 12));
  w.u32(uint32_t(rtf.size()));
  w.u32(type);
  w.u32(compress ? crc32(body.data(), body.size()) : 0);
  w.bytes(body);
  return out;
}

}  // namespace pstw
