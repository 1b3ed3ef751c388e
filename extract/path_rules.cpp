#include "extract/path_rules.h"

#include <cstdio>

#include "extract/export_handle.h"
#include "platform/text.h"

int export_handle_sanitize_filename(std::u16string& text) {
  for (char16_t& c : text) {
    switch (c) {
      case 0x21: case 0x22: case 0x24: case 0x25: case 0x26: case 0x27:
      case 0x2A: case 0x2B: case 0x2F:
      case 0x3A: case 0x3B: case 0x3C: case 0x3E: case 0x3F: case 0x40:
      case 0x5C: case 0x60: case 0x7E:
        c = u'_';
        break;
      default:
        if (c >= 0x01 && c <= 0x1F) c = u'_';
    }
  }
  return 1;
}

int export_handle_create_target_path(const std::u16string& parent, std::string_view nameUtf8, std::u16string* out) {
  if (!out) return -1;
  if (const auto zero = nameUtf8.find('\0'); zero != std::string_view::npos) nameUtf8 = nameUtf8.substr(0, zero);
  std::u16string name = platform::Utf8ToUtf16(nameUtf8);
  export_handle_sanitize_filename(name);
  std::u16string path;
  path.reserve(parent.size() + 1 + name.size());
  path += parent;
  path += u'\\';
  path += name;
  *out = std::move(path);
  return 1;
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view what, std::u16string_view with) {
  std::u16string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = what.empty() ? std::u16string_view::npos : text.find(what, pos);
    if (hit == std::u16string_view::npos) break;
    result.append(text.substr(pos, hit - pos));
    result.append(with);
    pos = hit + what.size();
  }
  result.append(text.substr(pos));
  return result;
}

namespace {

bool KeptByFolderRule(char16_t c) {
  return c == 0x20 || (c >= 0x2D && c <= 0x39) || (c >= 0x41 && c <= 0x5C) || (c >= 0x60 && c <= 0x7A);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string CleanFolderText(std::u16string_view text) {
  std::u16string s = ReplaceAll(text, u"Deleted Items", u"Deleted-Items");
  s = ReplaceAll(s, u"Top of Personal Folders", u"Top-of-Personal-Folders");
  std::u16string result;
  result.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (KeptByFolderRule(c)) {
      result += c;
      continue;
    }
    result += u'-';
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) ++i;  // one character
  }
  return result;
}

std::u16string FolderNumberName(int itemIndex) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Folder%05lld", static_cast<long long>(itemIndex) + 1);
  return platform::Utf8ToUtf16(buffer);
}

std::u16string FolderNameOf(std::u16string_view exportPath) {
  const size_t slash = exportPath.rfind(u'\\');
  if (slash == std::u16string_view::npos) return {};
  return std::u16string(exportPath.substr(slash + 1));
}

std::u16string FolderPathOf(std::u16string_view exportPath) {
  return CleanFolderText(ReplaceAll(exportPath, kExportBase, u""));
}

std::u16string ParentPathText(std::u16string_view parentExportPath) {
  const std::u16string_view base = kExportBase;
  if (parentExportPath.substr(0, base.size()) == base) parentExportPath.remove_prefix(base.size());
  return std::u16string(parentExportPath);
}

int32_t FolderLevel(std::u16string_view parentPathText) {
  int32_t pieces = 1;
  for (char16_t c : parentPathText)
    if (c == u'\\') ++pieces;
  return pieces;
}

bool IsUnderExportBase(std::u16string_view path) {
  const std::u16string_view base = kExportBase;
  return path.substr(0, base.size()) == base && (path.size() == base.size() || path[base.size()] == u'\\');
}
