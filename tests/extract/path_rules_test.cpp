#include "extract/path_rules.h"

#include <gtest/gtest.h>

#include "extract/message_parts.h"
#include "tests/support/test_env.h"

using testsupport::U16;
using testsupport::U8;

TEST(FileNameRule, ReplacesExactlyTheUnsafeCharacters) {
  const std::u16string replaced = u"!\"$%&'*+/:;<>?@\\`~";
  const std::u16string kept = u" #(),-.=[]^{|}_09AZaz\u00e9\u4e2d";
  for (char16_t c = 1; c < 0x80; ++c) {
    std::u16string text(1, c);
    export_handle_sanitize_filename(text);
    const bool unsafe = c < 0x20 || replaced.find(c) != std::u16string::npos;
    EXPECT_EQ(text, unsafe ? u"_" : std::u16string(1, c)) << "code " << int(c);
  }
  std::u16string text = kept;
  export_handle_sanitize_filename(text);
  EXPECT_EQ(text, kept);
  std::u16string withZero(u"a\0b", 3);
  export_handle_sanitize_filename(withZero);
  EXPECT_EQ(withZero, std::u16string(u"a\0b", 3)) << "the zero character stays";
}

TEST(FileNameRule, TargetPathIsParentBackslashAndTheSanitizedName) {
  struct Case {
    std::u16string parent;
    std::string name;
    std::u16string expected;
  } cases[] = {
      {u".export", "Inbox", u".export\\Inbox"},
      {u".export\\Top of Personal Folders", "Notes? (2010)", u".export\\Top of Personal Folders\\Notes_ (2010)"},
      {u"\\tmp\\w", "report:2010?.doc", u"\\tmp\\w\\report_2010_.doc"},
      {u"\\tmp\\w", "a/b\\c", u"\\tmp\\w\\a_b_c"},
      {u"\\tmp\\w", "..", u"\\tmp\\w\\.."},
      {u"\\tmp\\w", "", u"\\tmp\\w\\"},
      {u"\\tmp\\w", std::string("cut\0here", 8), u"\\tmp\\w\\cut"},
      {u"p", "Gr\xc3\xbc\xc3\x9f""e", u"p\\Gr\u00fc\u00dfe"},
      {u"p", "bad\xff", u"p\\bad\ufffd"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    ASSERT_EQ(export_handle_create_target_path(c.parent, c.name, &out), 1);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(FolderTextRule, Examples) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"\\Top of Personal Folders\\Inbox", u"\\Top-of-Personal-Folders\\Inbox"},
      {u"Notes? (2010)", u"Notes- -2010-"},
      {u"\\Deleted Items\\x", u"\\Deleted-Items\\x"},
      {u"Re: plans -- notes", u"Re- plans -- notes"},
      {u"a_b]c[d^e`f{g|h}i~j", u"a-b-c[d-e`f-g-h-i-j"},
      {u"./0123456789@ABZ\\", u"./0123456789-ABZ\\"},
      {u"\u00e9t\u00e9", u"-t-"},
      {u"\U0001F600!", u"--"},  // one hyphen for the emoji, one for "!"
      {u"tab\there\r\n", u"tab-here--"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanFolderText(c.in), c.out) << U8(c.in);
}

TEST(FolderTextRule, EveryAsciiCharacter) {
  // The characters the rule keeps, written out; every other one becomes "-".
  const std::u16string kept = u" -./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\`abcdefghijklmnopqrstuvwxyz";
  std::u16string all, expected;
  for (char16_t c = 1; c < 0x80; ++c) {
    all += c;
    expected += kept.find(c) == std::u16string::npos ? u'-' : c;
  }
  EXPECT_EQ(U8(CleanFolderText(all)), U8(expected));
}

TEST(ExportPaths, FolderNameAndFolderPathOfRecords) {
  struct Case {
    std::u16string exportPath, name, path;
  } cases[] = {
      {u".export\\Top of Personal Folders\\Inbox", u"Inbox", u"\\Top-of-Personal-Folders\\Inbox"},
      {u".export", u"", u""},
      {u".export\\a.export\\b", u"b", u"\\a\\b"},
      {u"\\tmp\\w\\Attachments\\Fwd_ hi", u"Fwd_ hi", u"\\tmp\\w\\Attachments\\Fwd- hi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderNameOf(c.exportPath), c.name);
    EXPECT_EQ(FolderPathOf(c.exportPath), c.path);
  }
}

TEST(ExportPaths, LevelsCountThePiecesOfTheParentPath) {
  struct Case {
    std::u16string parent, text;
    int level;
  } cases[] = {
      {u".export", u"", 1},
      {u".export\\Top of Personal Folders", u"\\Top of Personal Folders", 2},
      {u".export\\a\\b\\c", u"\\a\\b\\c", 4},
      {u".export\\\\", u"\\\\", 3},  // empty pieces count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParentPathText(c.parent), c.text);
    EXPECT_EQ(FolderLevel(ParentPathText(c.parent)), c.level);
  }
  EXPECT_EQ(FolderNumberName(0), u"Folder00001");
  EXPECT_EQ(FolderNumberName(41), u"Folder00042");
  EXPECT_EQ(FolderNumberName(99998), u"Folder99999");
  EXPECT_EQ(FolderNumberName(99999), u"Folder100000") << "no folder is dropped for its position";
  EXPECT_TRUE(IsUnderExportBase(u".export"));
  EXPECT_TRUE(IsUnderExportBase(u".export\\Inbox"));
  EXPECT_FALSE(IsUnderExportBase(u".exports"));
  EXPECT_FALSE(IsUnderExportBase(u"\\tmp\\.export"));
}

TEST(AttachmentNames, HostileNamesNeverLeaveTheDirectory) {
  struct Case {
    std::string name;
    std::optional<std::u16string> leaf;
  } cases[] = {
      {"report:2010?.doc", u"report_2010_.doc"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"../../etc/passwd", u".._.._etc_passwd"},
      {"/etc/passwd", u"_etc_passwd"},
      {"C:\\Windows\\x.dll", u"C__Windows_x.dll"},
      {"...", u"..."},
      {std::string("..\0.txt", 7), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AttachmentLeafName(c.name), c.leaf) << c.name;
}

TEST(AttachmentNames, LongNamesAreShortenedToFitKeepingTheExtension) {
  const std::string ascii = std::string(300, 'a') + ".pdf";
  auto leaf = AttachmentLeafName(ascii);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(U8(*leaf), std::string(251, 'a') + ".pdf");

  std::string wide;  // 200 three-byte characters: 600 bytes
  for (int i = 0; i < 200; ++i) wide += "\xe4\xb8\xad";
  leaf = AttachmentLeafName(wide + ".txt");
  ASSERT_TRUE(leaf);
  const std::string bytes = U8(*leaf);
  EXPECT_LE(bytes.size(), 255u);
  EXPECT_EQ(bytes.size(), 83u * 3 + 4) << "83 whole characters and the extension";
  EXPECT_EQ(bytes.substr(bytes.size() - 4), ".txt");
  EXPECT_EQ(U16(bytes), *leaf) << "cut at a character boundary";

  leaf = AttachmentLeafName(std::string(400, 'b'));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->size(), 255u);
}
