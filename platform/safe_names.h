// Names from a PST become file and directory names. They are untrusted: a
// folder may be called "..", a subject may hold "..\..\tmp\x" or run to
// 70,000 characters, a name may carry controls that hide its real order.
// Everything that turns such a name into a path goes through these two
// functions, so every path stays below the directory it is meant for.
//
// Paths here are engine texts: components separated by "\" (NativePath maps
// them to "/" where they meet the file system).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The most bytes of UTF-8 a name takes on the usual Linux file systems.
inline constexpr size_t kMaxLeafBytes = 255;

// One path component made from any text, or nothing when no usable name is
// left. The rule:
// - "\" and "/" become "_": a leaf never names a directory below or above it;
// - control characters are dropped: NUL and the rest of C0, DEL, C1
//   (U+0080 to U+009F) and the bidirectional controls (U+200E, U+200F,
//   U+202A to U+202E, U+2066 to U+2069); unpaired surrogates become U+FFFD;
// - at most kMaxLeafBytes of UTF-8, cut at a whole character, keeping an
//   extension (the text from the last "." on, if at most 16 characters);
// - "", "." and ".." are no name (nothing).
// Everything else stays as it is.
std::optional<std::u16string> SafeLeafName(std::u16string_view name);

// SafeLeafName, or `fallback` when it gives nothing. REQUIRES: fallback is
// itself a safe leaf (e.g. "Attachment00001").
std::u16string SafeLeafNameOr(std::u16string_view name, std::u16string_view fallback);

// Whether `leaf` is already what SafeLeafName makes of it.
bool IsSafeLeaf(std::u16string_view leaf);

// root + "\" + the components of `relative`, or nothing when that would not
// lie below root. `relative` is split at "\" and "/"; empty components (a
// leading "\", doubled separators) are skipped; any other component that is
// not a safe leaf ("..", ".", one with controls, one too long) refuses the
// whole join. The check is on the text alone: the file system is not asked.
// An empty (or all-separator) relative gives root itself.
std::optional<std::u16string> JoinUnder(std::u16string_view root, std::u16string_view relative);

}  // namespace platform
