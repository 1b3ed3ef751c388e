#include "extract/pst_header.h"

#include <cstdint>

PstHeaderCheck CheckPstHeader(const platform::HeldFile& file) {
  unsigned char head[10];
  if (file.ReadAt(head, sizeof head, 0) != static_cast<long>(sizeof head)) return PstHeaderCheck::NotPff;
  // dwMagic "!BDN" at 0, then dwCRCPartial, then wMagicClient at 8.
  if (head[0] != '!' || head[1] != 'B' || head[2] != 'D' || head[3] != 'N') return PstHeaderCheck::NotPff;
  const uint16_t contentType = static_cast<uint16_t>(head[8] | head[9] << 8);
  if (contentType != 0x4D53) return PstHeaderCheck::NotPstFile;
  return PstHeaderCheck::Ok;
}
