#include "extract/codepage_text.h"

#include <iconv.h>

#include <cerrno>

#include "platform/text.h"

namespace {

const char* IconvName(uint32_t codepage) {
  switch (codepage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28605: return "ISO-8859-15";
    case 50220: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    default: return nullptr;
  }
}

// False when iconv cannot take the page or the bytes are not valid in it.
bool Iconv(std::string_view bytes, const char* from, std::u16string* out) {
  iconv_t cd = iconv_open("UTF-16LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  result.resize(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outPtr = result.data();
  size_t outLeft = result.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        const size_t used = result.size() - outLeft;
        result.resize(result.size() * 2);
        outPtr = result.data() + used;
        outLeft = result.size() - used;
        continue;
      }
      ok = false;
      break;
    }
  }
  if (ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) ok = false;
  iconv_close(cd);
  if (!ok) return false;
  const size_t used = result.size() - outLeft;
  out->resize(used / 2);
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = static_cast<char16_t>(static_cast<unsigned char>(result[2 * i]) |
                                      (static_cast<unsigned char>(result[2 * i + 1]) << 8));
  return true;
}

}  // namespace

std::u16string DecodeCodepage(std::string_view bytes, uint32_t codepage) {
  if (codepage == 65001) return platform::Utf8ToUtf16(bytes);
  if (const char* name = IconvName(codepage)) {
    std::u16string text;
    if (Iconv(bytes, name, &text)) return text;
  }
  return platform::Cp1252ToUtf16(bytes);
}
