#include "platform/safe_names.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "tests/support/test_env.h"

using platform::JoinUnder;
using platform::SafeLeafName;
using testsupport::U8;

namespace {

size_t Utf8Size(const std::u16string& s) { return platform::Utf16ToUtf8(s).size(); }

}  // namespace

TEST(SafeLeafName, HostileNames) {
  const std::u16string emoji = u"\U0001F600";  // four bytes of UTF-8, two UTF-16 units
  struct Case {
    const char* what;
    std::u16string name;
    std::optional<std::u16string> leaf;
  } cases[] = {
      {"plain", u"Inbox", u"Inbox"},
      {"dot dot", u"..", std::nullopt},
      {"dot", u".", std::nullopt},
      {"empty", u"", std::nullopt},
      {"three dots are a name", u"...", u"..."},
      {"windows climb", u"..\\..\\tmp\\x", u".._.._tmp_x"},
      {"posix climb", u"../../etc/passwd", u".._.._etc_passwd"},
      {"slash alone", u"/", u"_"},
      {"absolute", u"/etc/passwd", u"_etc_passwd"},
      {"NUL inside", std::u16string(u"a\0b", 3), u"ab"},
      {"only NUL", std::u16string(1, u'\0'), std::nullopt},
      {"dot dot hidden by a NUL", std::u16string(u".\0.", 3), std::nullopt},
      {"C0 controls", u"a\tb\r\nc\x1b", u"abc"},
      {"DEL and C1", u"a\x7f" u"b\u0085c\u009f", u"abc"},
      {"bidi override hides the extension", u"invoice\u202Etxt.exe", u"invoicetxt.exe"},
      {"every bidi control", u"\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069x", u"x"},
      {"only controls", u"\u202E\x01\x7f", std::nullopt},
      {"controls around dot dot", u"\u200E..\u200F", std::nullopt},
      {"unpaired surrogate", u"a\xD800" u"b", u"a\uFFFDb"},
      {"non-ASCII kept", u"Gr\u00fc\u00dfe \u4e2d " + emoji, u"Gr\u00fc\u00dfe \u4e2d " + emoji},
      {"file-name rule leftovers kept", u"Notes_ (2010) #1", u"Notes_ (2010) #1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeLeafName(c.name), c.leaf) << c.what;
    if (c.leaf) {
      EXPECT_TRUE(platform::IsSafeLeaf(*c.leaf)) << c.what;
    }
  }
  EXPECT_EQ(platform::SafeLeafNameOr(u"..", u"Folder00001"), u"Folder00001");
  EXPECT_EQ(platform::SafeLeafNameOr(u"x", u"Folder00001"), u"x");
}

TEST(SafeLeafName, LongNamesFitIn255BytesKeepingTheExtension) {
  const std::u16string emoji = u"\U0001F600";
  std::u16string emojis;
  for (int i = 0; i < 100; ++i) emojis += emoji;  // 400 bytes
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string leaf;
  } cases[] = {
      {"a 70,000-character subject", std::u16string(70000, u's'), std::u16string(255, u's')},
      {"ASCII with extension", std::u16string(300, u'a') + u".pdf", std::u16string(251, u'a') + u".pdf"},
      {"exactly 255 bytes stays", std::u16string(255, u'b'), std::u16string(255, u'b')},
      // 252 = 63 emoji; the 64th would cross the cut and is dropped whole.
      {"emoji at the byte cut", u"abc" + emojis, u"abc" + emojis.substr(0, 2 * 63)},
      {"emoji at the cut, extension kept", emojis + u".txt", emojis.substr(0, 2 * 62) + u".txt"},
      {"three-byte characters", std::u16string(200, u'\u4e2d') + u".txt", std::u16string(83, u'\u4e2d') + u".txt"},
      {"a long \"extension\" is not one", std::u16string(250, u'c') + u"." + std::u16string(20, u'e'),
       std::u16string(250, u'c') + u"." + std::u16string(4, u'e')},
      {"separators become _ before the cut", std::u16string(300, u'/'), std::u16string(255, u'_')},
  };
  for (const auto& c : cases) {
    const auto leaf = SafeLeafName(c.name);
    ASSERT_TRUE(leaf) << c.what;
    EXPECT_EQ(*leaf, c.leaf) << c.what;
    EXPECT_LE(Utf8Size(*leaf), platform::kMaxLeafBytes) << c.what;
    EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(*leaf)), *leaf) << c.what << ": whole characters";
  }
}

TEST(JoinUnder, RefusesAnythingThatWouldLeaveTheRoot) {
  struct Case {
    std::u16string relative;
    std::optional<std::u16string> joined;
  } cases[] = {
      {u"\\Top-of-Personal-Folders\\Inbox", u"\\out\\Top-of-Personal-Folders\\Inbox"},
      {u"Inbox", u"\\out\\Inbox"},
      {u"a/b", u"\\out\\a\\b"},
      {u"a\\\\b\\", u"\\out\\a\\b"},
      {u"", u"\\out"},
      {u"\\", u"\\out"},
      {u"...", u"\\out\\..."},
      {u"..", std::nullopt},
      {u"\\..\\..\\tmp\\x", std::nullopt},
      {u"a\\..\\..\\b", std::nullopt},
      {u"a/../b", std::nullopt},
      {u"a\\.\\b", std::nullopt},
      {u"a\\b\u202E", std::nullopt},
      {std::u16string(u"a\0b", 3), std::nullopt},
      {u"\\" + std::u16string(256, u'x'), std::nullopt},
      {u"\\" + std::u16string(255, u'x'), u"\\out\\" + std::u16string(255, u'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinUnder(u"\\out", c.relative), c.joined) << U8(c.relative);
}
