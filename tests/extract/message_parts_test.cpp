/*
 * Scans built PST files and checks how message parts come out: which body is kept and how its
 * bytes are decoded, the recipient text, attachment file names and their place under the
 * attachment directory, and embedded messages as records of their own. It also checks the bounds
 * and write failures that cost attachments. Each test builds its file with the builder and scans
 * it through the ScanTest fixture. It then reads g_mailRecords, the skipped counts and the files
 * on disk. Records of embedded messages come before the record of the message holding them. Tests
 * that swap the file maker through files_ or change a testing hook put it back after the scan.
 */
#include "extract/message_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "tests/extract/scan_fixture.h"
#include "tests/support/failing_file.h"

namespace fs = std::filesystem;
using testsupport::B;
using testsupport::FakeScanWindow;
using testsupport::U16;
using testsupport::U8;

namespace {

// ScanInbox builds a fresh file holding a single folder "Inbox", lets the caller fill it and scans
// it; n_ numbers the files, so calls in one test write m1.pst, m2.pst and so on rather than
// reusing one name.
class MessagePartsTest : public testsupport::ScanTest {
 protected:
  // Clears the record lists first, so after each call g_mailRecords holds only this scan's records
  // and Head() is this file's message; returns whether the scan succeeded.
  bool ScanInbox(const std::function<void(pstw::Folder&)>& fill) {
    ClearRecordLists();
    pstw::PstBuilder pst;
    fill(Top(pst).addFolder("Inbox"));
    FakeScanWindow window;
    return Scan(pst, window, "m" + std::to_string(++n_) + ".pst");
  }
  int n_ = 0;
};

// The paths of an attachment list, "path ;" each.
std::vector<fs::path> ListedFiles(const Text& list) {
  // Splits at each " ;" and drops that pair with the text before it, so "a ;b ;" gives a then b;
  // an absent list reads as empty and gives no paths.
  std::vector<fs::path> files;
  std::u16string rest = list.value_or(u"");
  for (size_t at; (at = rest.find(u" ;")) != std::u16string::npos; rest.erase(0, at + 2))
    files.push_back(platform::NativePath(rest.substr(0, at)));
  // Text left after the last separator means an entry did not end in " ;", which fails the test
  // instead of being dropped silently.
  EXPECT_TRUE(rest.empty()) << U8(rest);
  return files;
}

// Repeats unit until it reaches bytes, then cuts it to exactly that length: Repeat("ab", 5) is
// "ababa".
std::string Repeat(const std::string& unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  s.resize(bytes);
  return s;
}

}  // namespace

// Each case fills one message and names the body kind and text the record must keep: HTML wins
// over plain, plain wins over RTF in a folder's message, RTF is kept only when nothing else is
// there, and HTML bytes are decoded by the code page in 0x3FDE, with 1252 when it is absent or not
// one the scan decodes.
TEST_P(MessagePartsTest, BodyChoice) {
  struct Case {
    const char* name;
    std::function<void(pstw::Message&)> fill;
    BodyKind kind;
    std::u16string body;
  } cases[] = {
      {"HTML and plain keep HTML",
       [](auto& m) {
         m.setHtml("<p>h</p>");
         m.setBody("plain");
       },
       BodyKind::kHtml, u"<p>h</p>"},
      {"RTF and plain in a folder keep plain",
       [](auto& m) {
         m.setRtf("{\\rtf1 r}");
         m.setBody("plain");
       },
       BodyKind::kPlainText, u"plain"},
      {"RTF only keeps RTF", [](auto& m) { m.setRtf("{\\rtf1\\ansi only}"); }, BodyKind::kRtf, u"{\\rtf1\\ansi only}"},
      {"plain only", [](auto& m) { m.setBody("gr\xc3\xbc\xc3\x9f"); }, BodyKind::kPlainText, u"gr\u00fc\u00df"},
      {"plain beyond the BMP", [](auto& m) { m.setBody("chart \xf0\x9f\x93\x88"); }, BodyKind::kPlainText,
       Stored(u"chart \U0001F4C8")},
      {"UTF-8 HTML with its code page",
       [](auto& m) {
         m.setHtml("<p>gr\xc3\xbc\xc3\x9f \xe2\x82\xac</p>");
         // 65001 marks the HTML as UTF-8, so the two-byte ü and ß and the three-byte € each become
         // one character.
         m.setInt32(0x3FDE, 65001);
       },
       BodyKind::kHtml, u"<p>gr\u00fc\u00df \u20ac</p>"},
      {"HTML without a code page is 1252", [](auto& m) { m.setHtml("<p>\xe9\x80</p>"); }, BodyKind::kHtml,
       u"<p>\u00e9\u20ac</p>"},
      {"HTML with a page we cannot decode is 1252",
       [](auto& m) {
         // 12345 is no code page the scan decodes, so 0xE9 still reads as é, as under 1252.
         m.setHtml("<p>\xe9</p>");
         m.setInt32(0x3FDE, 12345);
       },
       BodyKind::kHtml, u"<p>\u00e9</p>"},
      {"none", [](auto&) {}, BodyKind::kPlainText, u""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ScanInbox([&](pstw::Folder& f) { c.fill(f.addMessage()); })) << c.name;
    ASSERT_EQ(g_mailRecords.Count(), 1u);
    EXPECT_EQ(g_mailRecords.Head()->bodyKind, c.kind) << c.name;
    // BodyText is dereferenced unchecked, so even the "none" case must yield a present, empty
    // text.
    EXPECT_EQ(*BodyText(g_mailRecords.Head()->body), c.body) << c.name;
  }
}

// An embedded message with RTF and plain keeps RTF, unlike a folder's message; its item directory
// is named from 0x3001 with ':' made '_'. Records come innermost first: the two embedded ones,
// then the outer one, whose list holds the two directories.
TEST_P(MessagePartsTest, AnAttachedRtfMessageKeepsRtfBesideAnEmptyItemFile) {
  ASSERT_TRUE(ScanInbox([](pstw::Folder& f) {
    auto& outer = f.addMessage();
    auto& att = outer.addAttachment();
    att.setString(0x3001, "Fwd: plans");
    auto& inner = att.embedMessage();
    inner.setRtf("{\\rtf1 inner}");
    inner.setBody("inner plain");
    auto& html = outer.addAttachment();
    html.setString(0x3001, "with html");
    html.embedMessage().setHtml("<i>h</i>");
  }));
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0]->bodyKind, BodyKind::kRtf);
  EXPECT_EQ(*BodyText(mails[0]->body), u"{\\rtf1 inner}");
  EXPECT_EQ(*mails[0]->folderName, u"Fwd_ plans");
  EXPECT_EQ(mails[1]->bodyKind, BodyKind::kHtml);
  // The item file exists but stays empty, while the RTF text itself is in the record's body.
  const fs::path rtfItem = AttachmentDir() / "Fwd_ plans" / "Message.rtf";
  ASSERT_TRUE(fs::is_regular_file(rtfItem));
  EXPECT_EQ(fs::file_size(rtfItem), 0u);
  EXPECT_TRUE(fs::is_regular_file(AttachmentDir() / "with html" / "Message.html"));
  EXPECT_EQ(ListedFiles(mails[2]->attachmentList),
            (std::vector<fs::path>{AttachmentDir() / "Fwd_ plans", AttachmentDir() / "with html"}));
}

TEST_P(MessagePartsTest, BodiesOfAnySizeAreKept) {
  // Sizes on both sides of 65000 and one MiB: the plain body must come back whole, the HTML at its
  // full length.
  for (size_t size : {size_t{64999}, size_t{65000}, size_t{1} << 20}) {
    const std::string body = Repeat("long body text. ", size);
    ASSERT_TRUE(ScanInbox([&](pstw::Folder& f) { f.addMessage().setBody(body); }));
    EXPECT_EQ(*BodyText(g_mailRecords.Head()->body), U16(body)) << size;
    const std::string html = "<p>" + Repeat("x", size) + "</p>";
    ASSERT_TRUE(ScanInbox([&](pstw::Folder& f) { f.addMessage().setHtml(html); }));
    EXPECT_EQ(BodyText(g_mailRecords.Head()->body)->size(), html.size()) << size;
  }
}

// The To text joins display names as "name ;" each; a recipient without a display name adds
// nothing, and a first recipient holding only 0x0C15 does not stop the ones after it.
TEST_P(MessagePartsTest, Recipients) {
  struct Case {
    const char* name;
    std::function<void(pstw::Message&)> fill;
    std::u16string to;
  } cases[] = {
      {"two named",
       [](auto& m) {
         m.addRecipient("Sales", "sales@example.com");
         m.addRecipient("Support", "support@example.com");
       },
       u"Sales ;Support ;"},
      {"without display names",
       [](auto& m) {
         m.addRecipient(std::nullopt, "a@example.com");
         m.addRecipient("B", "b@example.com");
         m.addRecipient(std::nullopt, "c@example.com");
       },
       u"B ;"},
      {"a first recipient with nothing at all does not hide the rest",
       [](auto& m) {
         m.addRecipient().setInt32(0x0C15, 1);
         m.addRecipient("Later", "later@example.com", 2);
       },
       u"Later ;"},
      {"non-ASCII", [](auto& m) { m.addRecipient("J\xc3\xb6rg", "j@example.com"); }, u"J\u00f6rg ;"},
      {"none", [](auto&) {}, u""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ScanInbox([&](pstw::Folder& f) { c.fill(f.addMessage()); }));
    EXPECT_EQ(*g_mailRecords.Head()->toText, c.to) << c.name;
  }
}

TEST_P(MessagePartsTest, AttachmentNamesFollowTheFileNameRule) {
  // ':' and '?' each become '_' in the file name, and the data is written unchanged.
  ASSERT_TRUE(ScanInbox([](pstw::Folder& f) { f.addMessage().attachFile("report:2010?.doc", B("report")); }));
  EXPECT_EQ(ListedFiles(g_mailRecords.Head()->attachmentList),
            std::vector<fs::path>{AttachmentDir() / "report_2010_.doc"});
  EXPECT_EQ(testsupport::ReadFile(AttachmentDir() / "report_2010_.doc"), "report");
}

// Names that are dot entries, empty, missing, paths or too long each become a single leaf directly
// under the attachment directory.
TEST_P(MessagePartsTest, HostileAttachmentNamesStayInsideTheAttachmentDirectory) {
  struct Case {
    std::function<void(pstw::Attachment&)> name;
    std::string data;
    std::string expectedLeaf;
  };
  // 300 L's plus ".txt" must come out as 251 L's plus ".txt", 255 characters in all.
  const std::string longName = std::string(300, 'L') + ".txt";
  // Generated names number only the cases that needed one, 00001 to 00004 in order; 0x3704 is used
  // when 0x3707 gives no usable name, and separators and the drive colon become '_'.
  const std::vector<Case> cases = {
      {[](auto& a) { a.setString(0x3707, ".."); }, "dotdot", "Attachment00001"},
      {[](auto& a) { a.setString(0x3707, "."); }, "dot", "Attachment00002"},
      {[](auto& a) { a.setString(0x3707, ""); }, "empty", "Attachment00003"},
      {[](auto&) {}, "missing", "Attachment00004"},
      {[](auto& a) { a.setString(0x3704, "SHORT~1.TXT"); }, "short", "SHORT_1.TXT"},
      {[](auto& a) {
         a.setString(0x3707, "..");
         a.setString(0x3704, "FALLBACK.TXT");
       },
       "fallback", "FALLBACK.TXT"},
      {[](auto& a) { a.setString(0x3707, "../../escape.txt"); }, "escape", ".._.._escape.txt"},
      {[](auto& a) { a.setString(0x3707, "/etc/passwd"); }, "absolute", "_etc_passwd"},
      {[](auto& a) { a.setString(0x3707, "C:\\Windows\\evil.dll"); }, "drive", "C__Windows_evil.dll"},
      {[&](auto& a) { a.setString(0x3707, longName); }, "long", std::string(251, 'L') + ".txt"},
  };
  ASSERT_TRUE(ScanInbox([&](pstw::Folder& f) {
    auto& m = f.addMessage();
    for (const auto& c : cases) {
      // Every case attaches its data unnamed, then sets its own name properties, so the expected
      // leaf comes from those alone.
      auto& a = m.attachFile(std::nullopt, B(c.data));
      c.name(a);
    }
  }));
  const auto files = ListedFiles(g_mailRecords.Head()->attachmentList);
  ASSERT_EQ(files.size(), cases.size());
  // The list follows the attachments' order, so files[i] belongs to cases[i].
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(files[i], AttachmentDir() / cases[i].expectedLeaf) << cases[i].data;
    EXPECT_EQ(testsupport::ReadFile(files[i]), cases[i].data);
  }
  size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(platform::WorkDir::Path())) {
    (void)e;
    ++entries;
  }
  // Ten files plus the attachment directory make 11 entries under the working directory; any stray
  // file or directory would raise the count.
  EXPECT_EQ(entries, cases.size() + 1) << "the directory and one file per attachment, nothing else";
}

// A file that cannot be written whole is removed and left out of the list;
// the message keeps its record and the loss is counted.
TEST_P(MessagePartsTest, AnAttachmentThatCannotBeWrittenLeavesNoFileAndTheMessageStays) {
  using Plan = testsupport::FailingFileMaker::Plan;
  // The byte count runs across both files: with 10, all of a.txt fits and b.txt fails; with 3,
  // a.txt fails partway and b.txt is not kept either.
  auto failAfter = [](uint64_t bytes) {
    Plan p;
    p.failAfter = bytes;
    return p;
  };
  // Fails only when a file is closed: every byte is written, yet neither file may stay.
  Plan onClose;
  onClose.failOnClose = true;
  struct Case {
    const char* name;
    Plan plan;
    std::vector<std::string> written;  // the files that stay
  } cases[] = {
      {"no room at all", failAfter(0), {}},
      {"fails inside the first", failAfter(3), {}},
      {"fails at the second", failAfter(10), {"a.txt"}},
      {"fails on close", onClose, {}},
      {"does not fail", Plan{}, {"a.txt", "b.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's files so the listing of the directory checks only this case's
    // output.
    platform::DeleteDirectoryTree(AttachmentDir());
    testsupport::FailingFileMaker maker(c.plan);
    files_ = &maker;
    ASSERT_TRUE(ScanInbox([](pstw::Folder& f) {
      auto& m = f.addMessage();
      m.setString(0x0037, "kept");
      m.attachFile("a.txt", B("0123456789"));
      m.attachFile("b.txt", B("xyz"));
    }));
    files_ = nullptr;
    // Both files are attempted in every case, even after the first one fails.
    EXPECT_EQ(maker.created(), 2);
    ASSERT_EQ(g_mailRecords.Count(), 1u);
    EXPECT_EQ(*g_mailRecords.Head()->subject, u"kept");
    std::vector<fs::path> expected;
    for (const auto& name : c.written) expected.push_back(AttachmentDir() / name);
    EXPECT_EQ(ListedFiles(g_mailRecords.Head()->attachmentList), expected);
    std::vector<fs::path> onDisk;
    for (const auto& e : fs::directory_iterator(AttachmentDir())) onDisk.push_back(e.path());
    std::sort(onDisk.begin(), onDisk.end());
    // What stays on disk must equal what is listed; sorting is needed since directory iteration
    // order is unspecified.
    EXPECT_EQ(onDisk, expected);
    SkippedCounts lost;
    // Each file that does not stay counts once as a skipped attachment: failAfter(10) keeps a.txt
    // and counts 1.
    lost.attachments = static_cast<int>(2 - c.written.size());
    EXPECT_EQ(last_.skipped, lost);
  }
}

// The first same.txt keeps the plain path, and the others get distinct paths whose last part is
// still same.txt. Records run: first message, the embedded one, then the second message.
TEST_P(MessagePartsTest, SameNamedAttachmentsKeepTheirOwnData) {
  ASSERT_TRUE(ScanInbox([](pstw::Folder& f) {
    auto& first = f.addMessage();
    first.attachFile("same.txt", B("one"));
    first.attachFile("same.txt", B("two"));
    auto& second = f.addMessage();
    second.attachFile("same.txt", B("three"));
    auto& item = second.addAttachment();
    item.setString(0x3001, "same.txt");
    item.embedMessage().setString(0x0037, "embedded");
  }));
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(mails.size(), 3u);
  const auto first = ListedFiles(mails[0]->attachmentList);
  const auto second = ListedFiles(mails[2]->attachmentList);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(testsupport::ReadFile(first[0]), "one");
  EXPECT_EQ(testsupport::ReadFile(first[1]), "two");
  EXPECT_EQ(testsupport::ReadFile(second[0]), "three");
  // The item attachment is listed as its directory, not as a file.
  EXPECT_TRUE(fs::is_directory(second[1]));
  EXPECT_EQ(first[0], AttachmentDir() / "same.txt") << "the first keeps the plain place";
  const std::set<fs::path> distinct{first[0], first[1], second[0], second[1]};
  EXPECT_EQ(distinct.size(), 4u);
  for (const auto& p : distinct) EXPECT_EQ(p.filename(), "same.txt") << "shown names stay plain";
  EXPECT_EQ(*mails[1]->folderName, u"same.txt");
}

// Items with no display name or with ".." get generated names in order, Attachment00001 then
// Attachment00002. The first embedded record takes its folder name from the first.
TEST_P(MessagePartsTest, ItemAttachmentsAreNamedByTheirDisplayNameElseGenerated) {
  ASSERT_TRUE(ScanInbox([](pstw::Folder& f) {
    auto& m = f.addMessage();
    m.addAttachment().embedMessage().setString(0x0037, "unnamed");
    auto& dots = m.addAttachment();
    dots.setString(0x3001, "..");
    dots.embedMessage().setString(0x0037, "dots");
  }));
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(ListedFiles(mails[2]->attachmentList),
            (std::vector<fs::path>{AttachmentDir() / "Attachment00001", AttachmentDir() / "Attachment00002"}));
  EXPECT_EQ(*mails[0]->folderName, u"Attachment00001");
}

TEST_P(MessagePartsTest, ReferenceAttachmentsListNothingButMakeTheDirectory) {
  ASSERT_TRUE(ScanInbox([](pstw::Folder& f) {
    auto& m = f.addMessage();
    // Attachments whose 0x3705 is 2 or 4 write no file and add nothing to the list, yet the
    // attachment directory is still made.
    for (int method : {2, 4}) {
      auto& a = m.addAttachment();
      a.setInt32(0x3705, method);
      a.setString(0x3707, "linked.doc");
    }
  }));
  EXPECT_EQ(*g_mailRecords.Head()->attachmentList, u"");
  EXPECT_TRUE(fs::is_directory(AttachmentDir()));
  EXPECT_TRUE(fs::is_empty(AttachmentDir()));
}

// Records come innermost first while the window's rows show the outermost at the top; the
// innermost record's folder name is its holding attachment's 0x3001.
TEST_P(MessagePartsTest, AMailInAMailInAMailGivesThreeRecordsInnermostFirst) {
  pstw::PstBuilder pst;
  auto& outer = Top(pst).addFolder("Inbox").addMessage();
  outer.setString(0x0037, "level 1");
  auto& a1 = outer.addAttachment();
  a1.setString(0x3001, "level 2 item");
  auto& middle = a1.embedMessage();
  middle.setString(0x0037, "level 2");
  auto& a2 = middle.addAttachment();
  a2.setString(0x3001, "level 3 item");
  a2.embedMessage().setString(0x0037, "level 3");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  std::vector<std::u16string> subjects;
  for (const auto* m : All(g_mailRecords)) subjects.push_back(*m->subject);
  EXPECT_EQ(subjects, (std::vector<std::u16string>{u"level 3", u"level 2", u"level 1"}));
  const auto rows = window.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(*rows[0].columns[1], u"level 1") << "top row: the outermost, added last";
  EXPECT_EQ(*rows[2].columns[1], u"level 3");
  EXPECT_EQ(*All(g_mailRecords)[0]->folderName, u"level 3 item");
}

TEST_P(MessagePartsTest, AnAttachmentThatCannotBeWrittenIsLeftOutAndTheMessageStays) {
  // A regular file sits where the attachment directory should be, so neither the file nor the
  // embedded message can be written: both count as skipped, and the embedded message gets no
  // record.
  testsupport::WriteFile(AttachmentDir(), "not a directory");
  ASSERT_TRUE(ScanInbox([](pstw::Folder& f) {
    auto& m = f.addMessage();
    m.setString(0x0037, "kept");
    m.attachFile("a.txt", B("a"));
    m.addAttachment().embedMessage().setString(0x0037, "inner");
  }));
  ASSERT_EQ(g_mailRecords.Count(), 1u) << "the embedded message had nowhere to go";
  EXPECT_EQ(*g_mailRecords.Head()->subject, u"kept");
  EXPECT_EQ(*g_mailRecords.Head()->attachmentList, u"") << "nothing listed that was not written";
  EXPECT_TRUE(fs::is_regular_file(AttachmentDir()));
  EXPECT_EQ(last_.skipped.attachments, 2);
}

// Seventy levels are built; levels 0 to 64 make 65 records. Only level 64's attachment is counted
// as skipped, because nothing below it is reached.
TEST_P(MessagePartsTest, EmbeddingEndsSixtyFourLevelsDown) {
  pstw::PstBuilder pst;
  pstw::Message* m = &Top(pst).addFolder("Inbox").addMessage();
  for (int level = 0; level < 70; ++level) {
    m->setString(0x0037, "level " + std::to_string(level));
    auto& a = m->addAttachment();
    a.setString(0x3001, "item");
    m = &a.embedMessage();
  }
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(g_mailRecords.Count(), 65u);
  EXPECT_EQ(*g_mailRecords.Head()->subject, u"level 64");
  EXPECT_EQ(*g_mailRecords.Head()->attachmentList, u"") << "the skipped item is not listed";
  EXPECT_EQ(last_.skipped.attachments, 1);
}

// Items that share their data could fan out at every level; what one
// folder's message brings in is bounded as a whole, and the rest is counted.
TEST_P(MessagePartsTest, EmbeddedItemsAreBoundedPerFoldersMessage) {
  // Lowers the bound to 5 items per folder's message; the old value is restored before any
  // assertion, so a failure still leaves later tests at the usual bound.
  const int usual = testing_hooks::SetEmbeddedItemsPerMessage(5);
  const bool scanned = ScanInbox([](pstw::Folder& inbox) {
    auto& outer = inbox.addMessage();
    outer.setString(0x0037, "outer");
    for (int a = 0; a < 2; ++a) {
      auto& item = outer.addAttachment();
      item.setString(0x3001, "item");
      auto& middle = item.embedMessage();
      middle.setString(0x0037, "middle");
      for (int b = 0; b < 6; ++b) {
        auto& inner = middle.addAttachment();
        inner.setString(0x3001, "inner");
        inner.embedMessage().setString(0x0037, "inner");
      }
    }
  });
  testing_hooks::SetEmbeddedItemsPerMessage(usual);
  ASSERT_TRUE(scanned);
  std::map<std::u16string, int> bySubject;
  g_mailRecords.ForEach([&](const MailRecord& r) { ++bySubject[r.subject.value_or(u"")]; });
  // The first attachment's middle message and four of its six inner ones;
  // the second attachment finds the bound spent.
  EXPECT_EQ(bySubject, (std::map<std::u16string, int>{{u"outer", 1}, {u"middle", 1}, {u"inner", 4}}));
  // The first middle and four inner ones spend the 5 items; that middle's last two inner ones and
  // the second attachment make the 3 counted, and the second middle's inner ones are never
  // reached.
  EXPECT_EQ(last_.skipped.attachments, 3);
}

TEST_P(MessagePartsTest, EveryAttachmentByteEndsUpInExactlyOneFile) {
  // A fixed seed keeps the sizes and bytes the same on every run.
  std::mt19937 random(20240501);
  auto data = [&](size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  std::multiset<std::string> expected;
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  // Names repeat and include no name at all, so twins and generated names are both exercised;
  // (message + i) % 5 picks one per attachment.
  const char* names[] = {"a.bin", "same.dat", "same.dat", "x", nullptr};
  for (int folder = 0; folder < 3; ++folder) {
    auto& f = top.addFolder("F" + std::to_string(folder));
    for (int message = 0; message < 4; ++message) {
      auto& m = f.addMessage();
      for (int i = 0; i < 5; ++i) {
        // About one in four attachments is 100000 to 149999 bytes; the rest are under 9000, which
        // may be 0.
        const size_t size = (random() % 4 == 0) ? 100000 + random() % 50000 : random() % 9000;
        const std::string bytes = data(size);
        expected.insert(bytes);
        m.attachFile(names[(message + i) % 5] ? std::optional<std::string_view>(names[(message + i) % 5])
                                              : std::nullopt,
                     B(bytes));
      }
      // Each message also holds an item whose inner message has a same.dat of its own, so twins
      // appear across levels.
      auto& item = m.addAttachment();
      item.setString(0x3001, "same.dat");
      auto& inner = item.embedMessage();
      const std::string bytes = data(20000);
      expected.insert(bytes);
      inner.attachFile("same.dat", B(bytes));
    }
  }
  // An appointment in another folder must have its attachment written too.
  auto& appointment = top.addFolder("Calendar").addMessage("IPM.Appointment");
  const std::string bytes = data(3000);
  expected.insert(bytes);
  appointment.attachFile("same.dat", B(bytes));
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));

  std::multiset<std::string> found;
  // Only regular files are read, so item directories do not count; the multisets must match,
  // meaning no data is lost, duplicated or added.
  for (const auto& e : fs::recursive_directory_iterator(AttachmentDir()))
    if (e.is_regular_file()) found.insert(testsupport::ReadFile(e.path()));
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_TRUE(found == expected) << "each attachment's data is one file's content, byte for byte";

  std::set<fs::path> listed;
  size_t entries = 0;
  g_mailRecords.ForEach([&](const MailRecord& r) {
    for (const auto& p : ListedFiles(r.attachmentList)) {
      ++entries;
      listed.insert(p);
    }
  });
  // No path may appear in two records' lists, or twice in one.
  EXPECT_EQ(listed.size(), entries) << "no file is listed for two attachments";
}

INSTANTIATE_SCAN_SUITE(MessagePartsTest);
