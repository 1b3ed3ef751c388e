#include "extract/pst_header.h"

#include <cstdint>
#include <fstream>

PstHeaderCheck CheckPstHeader(const std::filesystem::path& path) {
  // dwMagic "!BDN" at 0, then dwCRCPartial, then wMagicClient at 8.
  std::ifstream in(path, std::ios::binary);
  char head[10];
  if (!in || !in.read(head, sizeof head)) return PstHeaderCheck::NotPff;
  if (head[0] != '!' || head[1] != 'B' || head[2] != 'D' || head[3] != 'N') return PstHeaderCheck::NotPff;
  const uint16_t contentType = static_cast<uint8_t>(head[8]) | static_cast<uint8_t>(head[9]) << 8;
  return contentType == 0x4D53 ? PstHeaderCheck::Ok : PstHeaderCheck::NotPstFile;
}
