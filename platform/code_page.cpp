#include "platform/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/text.h"

namespace platform {

namespace {

// The iconv name of a Windows code page; empty for one decoded as 1252.
std::string IconvName(uint32_t codePage) {
  switch (codePage) {
    case 0:
    case 1252:
    case 1200:  // UTF-16 in either order, and UTF-32, are no 8-bit texts
    case 1201:
    case 12000:
    case 12001:
      return {};
    case 65001:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 50220:
    case 50221:
    case 50222:
      return "ISO-2022-JP";
    case 51932:
      return "EUC-JP";
    case 51936:
      return "EUC-CN";
    case 51949:
      return "EUC-KR";
    case 52936:
      return "HZ";
    case 54936:
      return "GB18030";
    case 10000:
      return "MACINTOSH";
    default:
      break;
  }
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

}  // namespace

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
  const std::string name = IconvName(codePage);
  if (name.empty()) return Cp1252ToUtf16(bytes);
  if (name == "UTF-8") return Utf8ToUtf16(bytes);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Cp1252ToUtf16(bytes);
  std::u16string out;
  out.reserve(bytes.size());
  char16_t buffer[1024];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  auto convert = [&](char** from, size_t* fromLeft) {
    char* to = reinterpret_cast<char*>(buffer);
    size_t toLeft = sizeof buffer;
    const size_t r = iconv(cd, from, fromLeft, &to, &toLeft);
    const int error = r == size_t(-1) ? errno : 0;
    out.append(buffer, (sizeof buffer - toLeft) / sizeof(char16_t));
    return error;
  };
  while (inLeft > 0) {
    const int error = convert(&in, &inLeft);
    if (error == EILSEQ || error == EINVAL) {  // undefined, or cut short at the end
      out.push_back(u'\uFFFD');
      ++in;
      --inLeft;
    } else if (error && error != E2BIG) {
      break;
    }
  }
  convert(nullptr, nullptr);  // a stateful code page's closing shift
  iconv_close(cd);
  return out;
}

}  // namespace platform
