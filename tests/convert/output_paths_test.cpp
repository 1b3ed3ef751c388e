// The output tree's directories made from hostile folder paths.
#include "convert/output_paths.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

using convert::OutputDirectory;

TEST(OutputDirectory, HostileFolderPathsStayInsideTheRoot) {
  const std::filesystem::path root = "/out/run";
  struct Case {
    std::u16string relative;
    std::string expected;
  } cases[] = {
      {u"\\Top-of-Personal-Folders\\Inbox", "/out/run/Top-of-Personal-Folders/Inbox"},
      {u"\\\\Top\\\\Inbox\\", "/out/run/Top/Inbox"},
      {u"\\..\\..\\etc", "/out/run/%2E%2E/%2E%2E/etc"},
      {u"\\.\\x", "/out/run/%2E/x"},
      {u"\\a/b\\c", "/out/run/a%2Fb/c"},
      {u"\\100%", "/out/run/100%25"},
      {u"", "/out/run"},
      {u"\\in\u202Ebox\\x\u0085y", "/out/run/inbox/xy"},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputDirectory(root, c.relative).string(), c.expected) << c.expected;
}

TEST(OutputDirectory, LongComponentsAreCutAndKeptApart) {
  const auto a = OutputDirectory("/r", u"\\" + std::u16string(300, u'L'));
  const auto b = OutputDirectory("/r", u"\\" + std::u16string(299, u'L') + u"M");
  EXPECT_LE(a.filename().string().size(), 255u);
  EXPECT_LE(b.filename().string().size(), 255u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/r");
}

}  // namespace
