// Stand-ins for two shared rules the conversion needs from platform/: the
// leaf-name rule with its root-confined join, and the date-text parser (the
// VariantChangeType stand-in). TO BE REPLACED by the shared ones when they
// land; the conversion reaches them only through these functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace convert::interim {

// A name that is safe as one path component: the file-name rule, no
// separators, no "." or "..", no control characters, at most `maxBytes` bytes
// of UTF-8 (shortened keeping its extension); `fallback` when nothing is left.
std::u16string SafeLeafName(std::u16string_view name, std::u16string_view fallback, size_t maxBytes = 255);

// Cuts whole characters off the end until the UTF-8 form fits in `bytes`.
std::u16string CutToBytes(std::u16string text, size_t bytes);

// root / each "\"- or "/"-separated component of `relative`, each made safe
// and distinct: "." and ".." are kept as "%2E" and "%2E%2E", a "/" inside a
// component cannot occur, and a component longer than 255 bytes is cut and
// given a short hash of its whole text. Empty components are skipped. The
// result never leaves `root`.
std::filesystem::path JoinUnder(const std::filesystem::path& root, std::u16string_view relative);

// A date text as the records hold it ("Jan 05, 2010 14:03:11") or a common
// form ("2010-01-05 14:03:11", "2010-01-05T14:03:11Z", "05/01/2010 14:03")
// as an OLE automation date; nothing when it does not parse.
std::optional<double> OleDateFromText(std::u16string_view text);

}  // namespace convert::interim
