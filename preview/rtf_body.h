// Readable forms of an RTF body. A mail kept with its RTF body would show as
// control words; this turns it back into what a reader can read:
//
// - RTF that encapsulates HTML (\fromhtml1) gives that HTML: the markup of
//   the \*\htmltag groups and the text between them, without what \htmlrtf
//   marks as RTF-only;
// - RTF that encapsulates plain text (\fromtext) gives that text;
// - any other RTF gives its text without control words, destinations
//   (font table, pictures, ...) and hidden field instructions.
//
// \par and \line give "\r\n". Escaped bytes (\'hh) are decoded by the code
// page of the current font (\fcharset, \cpg) or the document's \ansicpg;
// \uN gives the character N and skips its \ucN fallback. Damaged input never
// fails: unbalanced braces and cut escapes end or drop quietly. Linear in the
// input; no recursion, so deep nesting costs nothing but memory for a stack of
// small states. Qt-free.
#pragma once

#include <string>
#include <string_view>

struct ReadableRtf {
  enum class Kind { Html, Text };
  Kind kind = Kind::Text;
  std::u16string text;
};

// `rtf` is the RTF document as the record keeps it: its bytes as Windows-1252
// characters.
ReadableRtf MakeRtfReadable(std::u16string_view rtf);
