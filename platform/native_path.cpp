#include "platform/native_path.h"

#include "platform/text.h"

namespace platform {

std::filesystem::path NativePath(std::u16string_view text) {
  std::string utf8 = Utf16ToUtf8(text);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return std::filesystem::path(utf8);
}

std::u16string BackslashedText(const std::filesystem::path& path) {
  std::u16string text = Utf8ToUtf16(path.string());
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

}  // namespace platform
