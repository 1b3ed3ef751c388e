#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

using platform::Cp1252ToUtf16;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

TEST(Text, Utf8RoundTripsEveryPlane) {
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA7";  // A é € 📧
  const std::u16string utf16 = u"A\u00E9\u20AC\U0001F4E7";
  EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                      // cut short at the end
      {"\xC3(", u"\uFFFD("},                       // continuation missing
      {"\xC0\xAF", u"\uFFFD"},                     // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD"},                 // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},             // beyond U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Text, UnpairedSurrogateBecomesReplacement) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(Text, Cp1252MapsTheHighRange) {
  EXPECT_EQ(Cp1252ToUtf16("\x80\x85\x9F\xA0\xE9\xFF"), u"\u20AC\u2026\u0178\u00A0\u00E9\u00FF");
  EXPECT_EQ(Cp1252ToUtf16("\x81\x8D"), u"\u0081\u008D");  // unassigned: kept as C1
}

TEST(Text, LongTextsAreKeptWhole) {
  const std::string big(200000, 'x');
  EXPECT_EQ(Utf8ToUtf16(big).size(), big.size());
}

TEST(Text, EightBitTextsInTheirCodePage) {
  struct Case {
    uint32_t codePage;
    std::string in;
    std::u16string out;
  } cases[] = {
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
      {932, "\x93\xFA\x96\x7B", u"日本"},
      {932, "\x93", u"\uFFFD"},        // cut short
      {1253, "\xC1\xAA", u"Α\uFFFD"},  // a byte 1253 leaves undefined
      {65001, "caf\xC3\xA9", u"café"},
      {50220, "\x1B$BF|K\\\x1B(B!", u"日本!"},  // shifts in and out
      {28595, "\xBF", u"П"},                    // ISO-8859-5
      {1252, "\x80\x81", u"€\u0081"},
      {0, "\x80", u"€"},            // none named
      {1200, "\x80", u"€"},         // UTF-16 is no 8-bit code page
      {99999, "caf\xE9", u"café"},  // unknown: Windows-1252
      {1251, "", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::CodePageToUtf16(c.in, c.codePage), c.out) << c.codePage << " " << c.in;
}
