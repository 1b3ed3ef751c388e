// libFuzzer target: the preview's small readers of stored texts: the
// attachment list (paths, the Attachment header text, a content id's file),
// the record number of the item list, and the header's value texts. The
// input is UTF-16LE; U+0000 separates the attachment list, the working
// directory's text and a content id. Its first 12 bytes are also read as a
// FILETIME and a flags value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extract/header_texts.h"
#include "preview/preview_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 12) {
    uint64_t time;
    uint32_t flags;
    std::memcpy(&time, data, 8);
    std::memcpy(&flags, data + 8, 4);
    DateText(time);
    SizeText(flags);
    FlagsText(flags);
    PriorityText(flags);
    SensitivityText(flags);
    ImportanceText(flags);
  }
  std::u16string input(size / 2, u'\0');
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  std::vector<std::u16string> parts(3);
  size_t part = 0;
  for (char16_t c : input) {
    if (c == 0 && part + 1 < parts.size()) {
      ++part;
      continue;
    }
    parts[part] += c;
  }
  const std::u16string& list = parts[0];
  const std::vector<std::u16string> paths = AttachmentPaths(list);
  size_t total = 0;
  for (const auto& p : paths) total += p.size();
  if (total > list.size()) std::abort();
  if (AttachmentText(list, parts[1]).size() > list.size()) std::abort();
  const std::u16string file = ContentIdFile(parts[2], paths);
  if (!file.empty() && std::find(paths.begin(), paths.end(), file) == paths.end()) std::abort();
  RecordNumberFromText(list);
  return 0;
}
