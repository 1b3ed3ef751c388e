// Scans of generated PSTs through the real window: the engine's walk fills
// the tree and the list over the worker-to-GUI calls.
#include <QProgressBar>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "builder.h"
#include "controls/folder_tree_ctrl.h"
#include "extract/export_handle.h"
#include "extract/scan_driver.h"
#include "fixtures.h"
#include "platform/pause_gate.h"
#include "preview/item_list.h"
#include "tests/gui/gui_test.h"

namespace {

namespace fs = std::filesystem;
using guitest::Commands;
using guitest::WaitFor;
using platform::BoxAnswer;
using testsupport::U16;

constexpr char16_t kCompleted[] = u"Analysis completed";
constexpr char16_t kStopScan[] = u"Do you want to stop scan process ?";

class ScanPstTest : public guitest::GuiTest {
 protected:
  // Writes the PST, chooses it and scans it to the end.
  void Scan(pstw::PstBuilder& pst) {
    Write(pst);
    Click(kScanButton);
    ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }, 60000));
    QCoreApplication::processEvents();
  }
  void Write(pstw::PstBuilder& pst) {
    pst.write(file_.string());
    dialogs_.QueueOpenFile(U16(file_.string()));
    Click(kBrowseButton);
  }
  pstw::Folder& Top(pstw::PstBuilder& pst) {
    auto& top = pst.root().addFolder("Top of Personal Folders");
    pst.setIpmSubtree(top);
    return top;
  }

  CFolderTreeCtrl1* Tree() const { return Control<CFolderTreeCtrl1>(kFolderTree); }
  ItemListCtrl* List() const { return Control<ItemListCtrl>(kItemList); }

  // The tree below the root as indented lines, with each item's image.
  std::vector<std::string> TreeLines() const {
    std::vector<std::string> lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* c = item->child(i);
        lines.push_back(std::string(2 * depth, ' ') + c->text(0).toStdString() + " #" +
                        std::to_string(Tree()->ImageIndex(c)));
        walk(c, depth + 1);
      }
    };
    if (Tree()->topLevelItemCount()) walk(Tree()->topLevelItem(0), 0);
    return lines;
  }

  ~ScanPstTest() override { testing_hooks::SetGateHook(nullptr); }

  // Chooses 1,500 folders of one e-mail each and scans them; returns once the
  // tree grows. The stop question will be answered with `stopAnswer`.
  //
  // The walk is held at one of its gates, about 20 folders in, until it is
  // halted or `release_` is set: a scan on a fast machine would otherwise end
  // before Stop is clicked. An answer of No with `releaseOnNo` lets it go on.
  void StartLongScan(BoxAnswer stopAnswer, bool releaseOnNo = true) {
    pstw::PstBuilder pst;
    auto& top = Top(pst);
    for (int i = 0; i < 1500; ++i) top.addFolder("F" + std::to_string(i)).addMessage().setString(0x0037, "m");
    Write(pst);
    testing_hooks::SetGateHook([this, passes = 0](const platform::PauseGate& gate) mutable {
      if (++passes != 40) return;
      while (!release_ && !gate.Halted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    dialogs_.SetMessageHook(
        [this, stopAnswer, releaseOnNo](const platform::MessageBox& box) -> std::optional<BoxAnswer> {
          if (box.text != kStopScan) return std::nullopt;
          if (stopAnswer == BoxAnswer::No && releaseOnNo) release_ = true;
          return stopAnswer;
        });
    Click(kScanButton);
    ASSERT_TRUE(WaitFor([this] { return TreeLines().size() > 3; }));
  }

  std::atomic<bool> release_{false};
  const fs::path file_ = scratch_ / "scan.pst";
};

TEST_F(ScanPstTest, TwentyEightLevelsDeepShowsTwentySeven) {
  pstw::PstBuilder pst;
  pstw::Folder* folder = &pst.root();
  std::vector<std::string> expected;
  for (int level = 1; level <= 28; ++level) {
    folder = &folder->addFolder("L" + std::to_string(level));
    if (level <= 27) expected.push_back(std::string(2 * (level - 1), ' ') + "L" + std::to_string(level) + " #0");
  }
  Scan(pst);
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kCompleted});
  EXPECT_EQ(TreeLines(), expected);
  EXPECT_EQ(g_folderRecords.Count(), 27u);
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 1, 1, 0, 0, 1}));
}

// What a damaged file lost is named in a second box after "Analysis
// completed", shown like it; the window then ends the scan as a success.
TEST_F(ScanPstTest, ADamagedFileShowsWhatWasSkippedAfterAnalysisCompleted) {
  pstw::PstBuilder pst;
  pstw::fixtures::damaged(pst);
  Scan(pst);
  const std::u16string skipped =
      u"Some parts of pst file are damaged and could not be read! Skipped folders: 2, items: 1, attachments: 0";
  EXPECT_EQ(dialogs_.MessageTexts(), (std::vector<std::u16string>{kCompleted, skipped}));
  const auto boxes = dialogs_.Messages();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, boxes[0].caption);
  EXPECT_EQ(boxes[1].icon, platform::BoxIcon::Information);
  EXPECT_EQ(boxes[1].owner, platform::BoxOwner::None);
  EXPECT_TRUE(boxes[1].systemModal);
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 1, 1, 0, 0, 1}));
}

TEST_F(ScanPstTest, NamesNumbersTwinsAndIconsAsTheWalkGivesThem) {
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  top.addFolder("Inbox");
  top.addFolder("inbox");
  top.addFolder("Sent Items").addUnnamedFolder();
  top.addFolder("Inbox");
  top.addUnnamedFolder();
  top.addFolder("What? *now*");
  Scan(pst);
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Top of Personal Folders #0", "  Inbox #7", "  inbox #7",
                                                   "  Sent Items #12", "    Folder00001 #0", "  Inbox #7",
                                                   "  Folder00005 #0", "  What_ _now_ #0"}));
}

TEST_F(ScanPstTest, AScannedFolderClickedListsItsMail) {
  pstw::PstBuilder pst;
  auto& inbox = Top(pst).addFolder("Inbox");
  for (const char* subject : {"one", "two", "three"}) inbox.addMessage().setString(0x0037, subject);
  Scan(pst);
  ASSERT_TRUE(WaitFor([this] { return List()->Model()->rowCount() == 3; }));
  EXPECT_EQ(List()->Model()->index(0, 3).data().toString(), "three") << "the last scanned is on top";
  QTreeWidgetItem* item = Tree()->topLevelItem(0)->child(0)->child(0);
  ASSERT_EQ(item->text(0), "Inbox");
  QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                    QPoint(Tree()->CheckBoxRect(item).right() + 30, Tree()->visualItemRect(item).center().y()));
  ASSERT_TRUE(WaitFor([this] { return !List()->FillPending(); }));
  QStringList subjects;
  for (int r = 0; r < List()->Model()->rowCount(); ++r) subjects << List()->Model()->index(r, 3).data().toString();
  EXPECT_EQ(subjects, (QStringList{"one", "two", "three"}));
}

// A click lists by the folder's label: the last kind found in the order
// contact, appointment, mail wins; same-named folders anywhere are listed
// together; letter case tells names apart; the root lists nothing.
TEST_F(ScanPstTest, ClickedFoldersListTheirRecordsByLabel) {
  const pstw::Named location{pstw::PSETID_Appointment, 0x8208};
  pstw::PstBuilder pst;
  auto& top = Top(pst);
  pst.root().addMessage().setString(0x0037, "under the root");
  auto& contacts = top.addFolder("Contacts");
  contacts.addMessage("IPM.Contact").setString(0x3A06, "Ann");
  contacts.addMessage("IPM.Contact").setString(0x3A06, "Bob");
  top.addFolder("Calendar").addMessage("IPM.Appointment").setString(location, "Room 1");
  top.addFolder("Inbox").addMessage().setString(0x0037, "first inbox");
  top.addFolder("Archive").addFolder("Inbox").addMessage().setString(0x0037, "second inbox");
  top.addFolder("inbox").addMessage().setString(0x0037, "lower case");
  top.addFolder("Shared").addMessage("IPM.Contact").setString(0x3A06, "Cy");
  top.addFolder("Shared").addMessage().setString(0x0037, "shared mail");
  Scan(pst);

  const auto listed = [this](const QString& label, int column) {
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
      if ((*it)->text(0) == label) item = *it;
    window_->StartItemListFill(item);
    EXPECT_TRUE(WaitFor([this] { return !List()->FillPending(); }));
    QStringList cells;
    const auto* model = List()->Model();
    for (int r = 0; r < model->rowCount(); ++r)
      cells << model->index(r, 1).data().toString() + ":" + model->index(r, column).data().toString();
    return cells;
  };
  const auto header = [this](int column) { return List()->Model()->headerData(column, Qt::Horizontal).toString(); };
  EXPECT_EQ(listed("Contacts", 3), (QStringList{"contact:Ann", "contact:Bob"}));
  EXPECT_EQ(header(3), "First name");
  EXPECT_EQ(listed("Calendar", 3), (QStringList{"appointment:Room 1"}));
  EXPECT_EQ(header(3), "Location");
  EXPECT_EQ(listed("Inbox", 3), (QStringList{"mail:first inbox", "mail:second inbox"}));
  EXPECT_EQ(header(4), "Delivery Time");
  EXPECT_EQ(listed("inbox", 3), (QStringList{"mail:lower case"}));
  EXPECT_EQ(listed("Shared", 3), (QStringList{"mail:shared mail"})) << "mail wipes the contacts";
  EXPECT_EQ(listed(QString::fromStdU16String(U16(file_.string())), 3), QStringList{});
  EXPECT_EQ(header(4), "Delivery Time") << "no records: the columns stay";
}

TEST_F(ScanPstTest, StopAnsweredNoDuringAWalkLosesNothing) {
  StartLongScan(BoxAnswer::No);
  Click(kStopButton);
  ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.MessageTexts(), (std::vector<std::u16string>{kStopScan, kCompleted}));
  EXPECT_EQ(TreeLines().size(), 1501u);
  EXPECT_EQ(g_mailRecords.Count(), 1500u);
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 1, 1, 0, 0, 1}));
}

TEST_F(ScanPstTest, StopAnsweredYesDuringAWalkHaltsAndClears) {
  StartLongScan(BoxAnswer::Yes);
  Click(kStopButton);
  EXPECT_FALSE(window_->ScanRunning());
  QCoreApplication::processEvents();  // whatever the halted worker might have posted
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kStopScan});
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
  EXPECT_EQ(List()->Model()->rowCount(), 0);
  EXPECT_TRUE(g_mailRecords.Empty());
  EXPECT_TRUE(g_folderRecords.Empty());
  EXPECT_EQ(Control<QProgressBar>(kProgressBar)->value(), 0);
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 0, 0, 1, 0, 0}));
}

// Stop answered No leaves Browse... enabled while the walk goes on; choosing
// another file then must not pull the tree and the lists from under it.
TEST_F(ScanPstTest, AnotherFileChosenDuringAScanHaltsItBeforeClearing) {
  StartLongScan(BoxAnswer::No, /*releaseOnNo=*/false);
  Click(kStopButton);
  ASSERT_TRUE(window_->ScanRunning());
  EXPECT_EQ(CommandStates(), (Commands{1, 0, 0, 1, 0, 0, 0}));

  const fs::path other = scratch_ / "other.pst";
  pstw::PstBuilder small;
  Top(small).addFolder("Inbox");
  small.write(other.string());
  dialogs_.QueueOpenFile(U16(other.string()));
  Click(kBrowseButton);
  EXPECT_FALSE(window_->ScanRunning());
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kStopScan}) << "the halted scan says nothing";
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(Tree()->topLevelItem(0)->text(0).toStdU16String(), U16(other.string()));
  EXPECT_EQ(Tree()->topLevelItem(0)->childCount(), 0);
  EXPECT_TRUE(g_folderRecords.Empty());
  EXPECT_TRUE(g_mailRecords.Empty());
  EXPECT_EQ(List()->Model()->rowCount(), 0);
  EXPECT_EQ(CommandStates(), (Commands{1, 1, 0, 1, 0, 1, 0}));

  Click(kScanButton);
  ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Top of Personal Folders #0", "  Inbox #7"}));
}

}  // namespace
