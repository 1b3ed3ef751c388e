#include "extract/folder_walk.h"

#include <gtest/gtest.h>

#include "platform/pause_gate.h"
#include "platform/safe_names.h"
#include "tests/extract/scan_fixture.h"

namespace fs = std::filesystem;
using testsupport::FakeScanWindow;
using testsupport::U16;
using testsupport::U8;

namespace {

class FolderWalkTest : public testsupport::ScanTest {};

std::vector<std::u16string> MailFolderNames() {
  std::vector<std::u16string> names;
  g_mailRecords.ForEach([&](const MailRecord& r) { names.push_back(*r.folderName); });
  return names;
}

std::vector<std::u16string> MailSubjects() {
  std::vector<std::u16string> names;
  g_mailRecords.ForEach([&](const MailRecord& r) { names.push_back(r.subject.value_or(u"(null)")); });
  return names;
}

}  // namespace

TEST_P(FolderWalkTest, TwentyEightLevelsAreWalkedAndTwentySevenShown) {
  pstw::PstBuilder pst;
  pstw::Folder* folder = &pst.root();
  for (int level = 1; level <= 28; ++level) {
    folder = &folder->addFolder("L" + std::to_string(level));
    folder->addMessage().setString(0x0037, "m" + std::to_string(level));
  }
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));

  std::vector<std::u16string> tree;
  for (int level = 1; level <= 27; ++level)
    tree.push_back(std::u16string(2 * (level - 1), u' ') + u"L" + U16(std::to_string(level)));
  EXPECT_EQ(window.TreeLines(), tree);

  const auto folders = All(g_folderRecords);
  ASSERT_EQ(folders.size(), 27u);
  std::u16string parentPath;
  for (int level = 1; level <= 27; ++level) {
    const FolderRecord& f = *folders[level - 1];
    SCOPED_TRACE(level);
    EXPECT_EQ(f.level, level);
    EXPECT_EQ(*f.folderName, u"L" + U16(std::to_string(level)));
    EXPECT_EQ(*f.parentLabel, level == 1 ? u"/file.pst" : u"L" + U16(std::to_string(level - 1)));
    EXPECT_EQ(*f.parentPath, parentPath);
    EXPECT_EQ(f.parentTreeItem, level == 1 ? window.RootItem() : folders[level - 2]->treeItem);
    EXPECT_EQ(window.ItemLabel(f.treeItem), *f.folderName);
    parentPath += u"\\L" + U16(std::to_string(level));
  }

  // Deepest first: a folder's own messages follow everything below it.
  std::vector<std::u16string> subjects;
  for (int level = 28; level >= 1; --level) subjects.push_back(u"m" + U16(std::to_string(level)));
  EXPECT_EQ(MailSubjects(), subjects);
  const MailRecord* deepest = All(g_mailRecords).front();
  EXPECT_EQ(*deepest->folderName, u"L28");
  EXPECT_EQ(deepest->folderPath->size(), parentPath.size() + 4);
}

TEST_P(FolderWalkTest, FoldersWithoutNameAreNumberedByTheirPosition) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  top.addUnnamedFolder();                             // 1
  top.addFolder("Named");                             // 2
  top.addFolder("").addMessage().setString(0x0037, "x");  // 3
  top.addUnnamedFolder().addUnnamedFolder();          // 4, and 1 below it
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Top of Personal Folders", u"  Folder00001",
                                                              u"  Named", u"  Folder00003", u"  Folder00004",
                                                              u"    Folder00001"}));
  EXPECT_EQ(MailFolderNames(), std::vector<std::u16string>{u"Folder00003"});
  EXPECT_EQ(*All(g_mailRecords)[0]->folderPath, u"\\Top-of-Personal-Folders\\Folder00003");
}

TEST_P(FolderWalkTest, AnExportPathThatExistsOnDiskTakesTheNumberedName) {
  fs::create_directories(".export/Top of Personal Folders/Inbox");
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  top.addFolder("Inbox");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Folder00001", u"  Inbox"}))
      << "only the existing top is renamed; below it the path is new";
}

TEST_P(FolderWalkTest, UnsafeCharactersInNamesAndSameNamedSiblings) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  top.addFolder("a/b:c?d*e\\f\"g").addMessage().setString(0x0037, "1");
  top.addFolder("Projects").addMessage().setString(0x0037, "2");
  top.addFolder("Projects").addMessage().setString(0x0037, "3");
  top.addFolder("Gr\xc3\xbc\xc3\x9f""e").addMessage().setString(0x0037, "4");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Top of Personal Folders", u"  a_b_c_d_e_f_g",
                                                              u"  Projects", u"  Projects", u"  Gr\u00fc\u00dfe"}));
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(mails.size(), 4u);
  EXPECT_EQ(*mails[0]->folderName, u"a_b_c_d_e_f_g");
  EXPECT_EQ(*mails[0]->folderPath, u"\\Top-of-Personal-Folders\\a-b-c-d-e-f-g");
  EXPECT_EQ(mails[1]->folderName, mails[2]->folderName);
  EXPECT_EQ(mails[1]->folderPath, mails[2]->folderPath);
  EXPECT_EQ(*mails[3]->folderPath, u"\\Top-of-Personal-Folders\\Gr--e");
  const auto folders = All(g_folderRecords);
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_NE(folders[2]->treeItem, folders[3]->treeItem);
  EXPECT_EQ(*folders[2]->folderName, *folders[3]->folderName);
}

// Hostile names keep their texts in the records; only paths made of them
// are made safe, by the leaf rule and the join that stays under its root.
TEST_P(FolderWalkTest, HostileNamesKeepTheirTextsAndNeverBecomePathsOutsideTheRoot) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  auto& dots = top.addFolder("..").addFolder("..");
  dots.addMessage().setString(0x0037, "..\\..\\tmp\\x");
  dots.addMessage().setString(0x0037, std::string(70000, 's'));
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Top of Personal Folders", u"  ..", u"    .."}));
  const auto mails = All(g_mailRecords);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(*mails[0]->folderName, u"..");
  EXPECT_EQ(*mails[0]->folderPath, u"\\Top-of-Personal-Folders\\..\\..");
  EXPECT_EQ(*mails[0]->subject, u"..\\..\\tmp\\x") << "the folder-text rule keeps dots and backslashes";
  EXPECT_EQ(mails[1]->subject->size(), 70000u);

  EXPECT_EQ(platform::JoinUnder(u"\\out", *mails[0]->folderPath), std::nullopt);
  EXPECT_EQ(platform::SafeLeafName(*mails[0]->folderName), std::nullopt);
  EXPECT_EQ(platform::SafeLeafName(*mails[0]->subject), u".._.._tmp_x");
  EXPECT_EQ(platform::SafeLeafName(*mails[1]->subject), std::u16string(255, u's'));
  EXPECT_TRUE(fs::is_empty(fs::current_path())) << "nothing made in the current directory";
}

TEST_P(FolderWalkTest, KindsWithoutExportAndItemsDirectlyUnderTheRoot) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  auto& misc = top.addFolder("Misc");
  for (const char* cls : {"IPM.Task", "IPM.StickyNote", "IPM.Activity", "IPM.Schedule.Meeting.Request",
                          "IPM.Post.RSS", "IPM.Document.x", "IPM.Note.SMIME", "IPM.Note", "IPM.Appointment",
                          "IPM.Contact"})
    misc.addMessage(cls).setString(0x0037, cls);
  misc.addAssociatedMessage("IPM.Note").setString(0x0037, "associated");
  pst.root().addMessage().setString(0x0037, "at root");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(MailSubjects(), (std::vector<std::u16string>{u"IPM.Note.SMIME", u"IPM.Note", u"at root"}));
  EXPECT_EQ(g_appointmentRecords.Count(), 1u);
  EXPECT_EQ(g_contactRecords.Count(), 1u);
  EXPECT_EQ(window.Rows().size(), 3u) << "contacts and appointments add no row while scanning";
  const MailRecord* atRoot = All(g_mailRecords).back();
  EXPECT_EQ(*atRoot->folderName, u"") << "an item under the root has no folder";
  EXPECT_EQ(*atRoot->folderPath, u"");
}

TEST_P(FolderWalkTest, WhileAConversionRunsRecordsAndRowsComeButNoTree) {
  pstw::PstBuilder pst;
  Top(pst).addFolder("Inbox").addMessage().setString(0x0037, "x");
  FakeScanWindow window;
  window.conversionStarted = true;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_TRUE(window.TreeLines().empty());
  EXPECT_TRUE(g_folderRecords.Empty());
  EXPECT_EQ(MailFolderNames(), std::vector<std::u16string>{u"Inbox"});
  EXPECT_EQ(window.Rows().size(), 1u);
}

namespace {

// A conversion that runs while the first folder is met and then ends.
class BriefConversionWindow : public FakeScanWindow {
 public:
  bool ConversionStarted() override { return calls_++ == 0; }

 private:
  int calls_ = 0;
};

}  // namespace

TEST_P(FolderWalkTest, BelowAFolderLeftOutOfTheTreeNothingIsShown) {
  pstw::PstBuilder pst;
  auto& a = pst.root().addFolder("A");
  a.addFolder("A1").addFolder("A2");
  auto& b = pst.root().addFolder("B");
  b.addFolder("B1");
  BriefConversionWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"B", u"  B1"}));
  EXPECT_EQ(g_folderRecords.Count(), 2u);
}

TEST_P(FolderWalkTest, ProgressCountsMessagesToAHundredAndStartsOver) {
  pstw::PstBuilder pst;
  auto& folder = pst.root().addFolder("Many");
  for (int i = 0; i < 205; ++i) folder.addMessage();
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  std::vector<int> expected{0, 0};  // the folder's empty sub-folder loop, then message 0
  for (int round = 0; round < 2; ++round)
    for (int j = 1; j <= 100; ++j) expected.push_back(j);
  for (int j = 1; j <= 4; ++j) expected.push_back(j);
  expected.push_back(0);
  EXPECT_EQ(window.ProgressPositions(), expected);

  FakeScanWindow nested;
  pstw::PstBuilder tree;
  auto& parent = tree.root().addFolder("P");
  parent.addFolder("A");
  parent.addFolder("B");
  ClearRecordLists();
  ASSERT_TRUE(Scan(tree, nested, "tree.pst"));
  // P: sub-folder 0 (A: 0 0), back to 0, sub-folder 1 (B: 0 0), 0, end 0; P's messages: 0.
  EXPECT_EQ(nested.ProgressPositions(), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
}

namespace {

// Halts the scan's gate at the n-th folder insertion, as Stop answered Yes.
class HaltingWindow : public FakeScanWindow {
 public:
  HaltingWindow(platform::PauseGate& gate, int haltAt) : gate_(gate), haltAt_(haltAt) {}
  TreeItemHandle InsertFolderItem(TreeItemHandle parent, const std::u16string& label) override {
    if (++inserted_ == haltAt_) gate_.Halt();
    return FakeScanWindow::InsertFolderItem(parent, label);
  }

 private:
  platform::PauseGate& gate_;
  int haltAt_;
  int inserted_ = 0;
};

}  // namespace

TEST_P(FolderWalkTest, AHaltedScanChangesNothingMore) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  auto& inbox = top.addFolder("Inbox");
  inbox.addMessage().setString(0x0037, "in inbox");
  auto& outer = inbox.addMessage();
  outer.setString(0x0037, "outer");
  outer.addAttachment().embedMessage().setString(0x0037, "inner");
  top.addFolder("Later").addMessage().setString(0x0037, "later");
  const auto path = scratch_ / "h.pst";
  Write(pst, path);

  platform::PauseGate gate;
  HaltingWindow window(gate, 2);  // halted while Inbox is inserted
  EXPECT_FALSE(ScanPstFile(window, U16(path.string()), &gate).succeeded);
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Top of Personal Folders", u"  Inbox"}));
  EXPECT_TRUE(g_mailRecords.Empty());
  EXPECT_TRUE(window.Rows().empty());
  EXPECT_EQ(window.Steps(), (std::vector<std::string>{"starting", "opened"}));
  EXPECT_TRUE(dialogs_.Messages().empty());
  EXPECT_FALSE(fs::exists(AttachmentDir()));
}

TEST_P(FolderWalkTest, AValidPstWithAnEmptyRootFolderScansToAnEmptyTree) {
  pstw::PstBuilder pst;
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.Steps(), (std::vector<std::string>{"starting", "opened", "succeeded"}));
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{u"Analysis completed"});
  EXPECT_TRUE(window.TreeLines().empty());
  EXPECT_TRUE(g_folderRecords.Empty());
}

TEST_P(FolderWalkTest, NothingIsCreatedUnderTheExportBase) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  auto& m = inbox.addMessage();
  m.setHtml("<p>x</p>");
  m.setRtf("{\\rtf1 x}");
  m.attachFile("a.txt", testsupport::B("data"));
  auto& inner = m.addAttachment().embedMessage();
  inner.setRtf("{\\rtf1 y}");
  inbox.addMessage().setRtf("{\\rtf1 z}");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(g_mailRecords.Count(), 3u);
  EXPECT_FALSE(fs::exists(".export"));
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_P(FolderWalkTest, DamagedChildrenAreSkippedAndTheWalkGoesOn) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  auto& parent = top.addFolder("Parent");
  parent.addFolder("A").addMessage().setString(0x0037, "in A");
  parent.addDanglingSubfolderRow("Lost");
  parent.addFolder("B").addMessage().setString(0x0037, "in B");
  parent.addMessage().setString(0x0037, "first");
  parent.addDanglingMessageRow("lost message");
  parent.addMessage().setString(0x0037, "second");
  top.addFolder("Sibling").addMessage().setString(0x0037, "in sibling");
  pst.root().addDanglingSubfolderRow("Lost at root");
  pst.root().addFolder("After").addMessage().setString(0x0037, "after");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(window.TreeLines(), (std::vector<std::u16string>{u"Top of Personal Folders", u"  Parent", u"    A",
                                                              u"    B", u"  Sibling", u"After"}));
  EXPECT_EQ(MailSubjects(), (std::vector<std::u16string>{u"in A", u"in B", u"first", u"second", u"in sibling",
                                                          u"after"}));
  SkippedCounts lost;
  // "Lost", and "Lost at root": libpff lists the root's sub-items from the
  // node index, where it has no node, so the walk never meets it, but the
  // root's hierarchy table still names it.
  lost.folders = 2;
  lost.items = 1;  // "lost message"
  EXPECT_EQ(last_.skipped, lost) << last_.skipped.folders << " folders, " << last_.skipped.items << " items";
}

// libpff lists a contents table's rows by its row index, in the order of
// the messages' node ids, whatever order the rows were written in (here the
// reverse), and the walk keeps that order. Associated messages, a sub-folder
// and a row naming no message lie among the folder's children.
TEST_P(FolderWalkTest, MessagesComeInTheOrderOfTheirNodeIdsAmongTheFoldersOtherChildren) {
  pstw::PstBuilder pst;
  pst.options().descendingMessageNids = true;
  auto& top = Top(pst);
  auto& inbox = top.addFolder("Inbox");
  inbox.addAssociatedMessage("IPM.Configuration.A");
  for (int i = 0; i < 6; ++i) {
    inbox.addMessage().setString(0x0037, "m" + std::to_string(i));
    if (i == 2) inbox.addDanglingMessageRow("lost message", 0x0FFFFFB4);  // between m2 and m1
    if (i == 3) inbox.addAssociatedMessage("IPM.Configuration.B");
  }
  inbox.addFolder("Sub").addMessage().setString(0x0037, "in Sub");
  top.addFolder("Other").addMessage().setString(0x0037, "in Other");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  EXPECT_EQ(MailSubjects(), (std::vector<std::u16string>{u"in Sub", u"m5", u"m4", u"m3", u"m2", u"m1", u"m0",
                                                          u"in Other"}));
  EXPECT_EQ(last_.skipped.items, 1) << "lost message";
}

INSTANTIATE_SCAN_SUITE(FolderWalkTest);
