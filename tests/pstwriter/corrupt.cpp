#include "corrupt.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "bytes.h"
#include "crc32.h"

namespace pstw::corrupt {
namespace {

std::vector<uint8_t> readHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> h(564);
  if (!in.read(reinterpret_cast<char*>(h.data()), std::streamsize(h.size())))
    throw std::runtime_error("cannot read header of " + path);
  return h;
}

void writeHeader(const std::string& path, const std::vector<uint8_t>& h) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size())))
    throw std::runtime_error("cannot write header of " + path);
}

void fixCrcs(std::vector<uint8_t>& h) {
  put32(h.data() + 4, crc32(h.data() + 8, 471));
  put32(h.data() + 524, crc32(h.data() + 8, 516));
}

}  // namespace

void setContentType(const std::string& path, const char type[2], bool fixCrc) {
  auto h = readHeader(path);
  h[8] = uint8_t(type[0]);
  h[9] = uint8_t(type[1]);
  if (fixCrc) fixCrcs(h);
  writeHeader(path, h);
}

void damageMagic(const std::string& path) {
  auto h = readHeader(path);
  h[1] = 'X';
  writeHeader(path, h);
}

void damagePartialCrc(const std::string& path) {
  auto h = readHeader(path);
  h[4] ^= 0x01;
  writeHeader(path, h);
}

void damageFullCrc(const std::string& path) {
  auto h = readHeader(path);
  h[524] ^= 0x01;
  writeHeader(path, h);
}

void truncate(const std::string& path, uint64_t size) { std::filesystem::resize_file(path, size); }

}  // namespace pstw::corrupt
