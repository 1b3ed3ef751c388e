#include <QSignalSpy>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "controls/folder_tree_ctrl.h"
#include "extract/records.h"
#include "tests/support/test_env.h"

namespace {

class FolderTreeTest : public testsupport::EngineTest {
 protected:
  FolderTreeTest() {
    ClearRecordLists();
    tree_.InitImages();
    tree_.resize(300, 400);
    tree_.show();
  }
  ~FolderTreeTest() override { ClearRecordLists(); }

  // Inserts the root and the folders as the scan does, folder records included.
  // Each entry: label, parent label ("" for the root).
  void Build(const std::vector<std::pair<std::string, std::string>>& folders) {
    items_["root"] = tree_.InsertFolderItem(nullptr, "root");
    for (const auto& [label, parent] : folders) {
      QTreeWidgetItem* p = items_.at(parent.empty() ? "root" : parent);
      QTreeWidgetItem* item = tree_.InsertFolderItem(p, QString::fromStdString(label));
      items_[label] = item;
      AppendFolderRecord({p->text(0).toStdU16String(), p->text(0).toStdU16String(), 1, std::u16string(), p, item});
    }
  }

  void ClickBox(const std::string& name) {
    QTreeWidgetItem* item = items_.at(name);
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, tree_.CheckBoxRect(item).center());
  }
  void ClickLabel(const std::string& name) {
    QTreeWidgetItem* item = items_.at(name);
    const QRect r = tree_.visualItemRect(item);
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(tree_.CheckBoxRect(item).right() + 30, r.center().y()));
  }

  // "T" ticked or "-" empty, then "B" bold or "-" normal.
  std::string State(const std::string& name) const {
    const QTreeWidgetItem* item = items_.at(name);
    return std::string(tree_.IsTicked(item) ? "T" : "-") + (CFolderTreeCtrl1::IsBold(item) ? "B" : "-");
  }
  std::map<std::string, std::string> States() const {
    std::map<std::string, std::string> s;
    for (const auto& [name, item] : items_) s[name] = State(name);
    return s;
  }

  CFolderTreeCtrl1 tree_;
  std::map<std::string, QTreeWidgetItem*> items_;
};

// root > A > A1 > A1a; A > A2; root > B
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"A", ""}, {"A1", "A"}, {"A1a", "A1"}, {"A2", "A"}, {"B", ""}};

TEST_F(FolderTreeTest, ImageByUpperCasedWholeLabel) {
  struct Case {
    const char* label;
    int image;
  } cases[] = {
      {"Calendar", 3}, {"Contacts", 4}, {"Deleted Items", 5}, {"Drafts", 6}, {"Inbox", 7}, {"INBOX", 7},
      {"inBox", 7}, {"Journal", 8}, {"Junk E-mails", 9}, {"Notes", 10}, {"Outbox", 11}, {"Sent Items", 12},
      {"Tasks", 13}, {"Sync Issues", 14}, {"Inbox ", 0}, {"Inbox2", 0}, {"Junk E-mail", 0}, {"Deleted", 0},
      {"", 0}, {"Top of Personal Folders", 0},
  };
  QTreeWidgetItem* root = tree_.InsertFolderItem(nullptr, "Inbox");
  EXPECT_EQ(tree_.ImageIndex(root), 0) << "the root is always image 0";
  const int resources[CFolderTreeCtrl1::kImageCount] = {150, 151, 133, 143, 145, 134, 135, 136, 146,
                                                        137, 147, 138, 139, 148, 140, 142, 141};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QTreeWidgetItem* item = tree_.InsertFolderItem(root, c.label);
    EXPECT_EQ(tree_.ImageIndex(item), c.image);
    const QImage shown = item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = QImage(QString(":/res/folder%1.png").arg(resources[c.image])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(shown, drawn);
  }
}

TEST_F(FolderTreeTest, InsertionAppendsAndExpandsRootAndParent) {
  Build(kTree);
  EXPECT_EQ(tree_.TreeRoot(), items_["root"]);
  EXPECT_EQ(items_["root"]->child(0), items_["A"]);
  EXPECT_EQ(items_["root"]->child(1), items_["B"]);
  EXPECT_EQ(items_["A"]->child(1), items_["A2"]);
  for (const char* name : {"root", "A", "A1"}) EXPECT_TRUE(items_[name]->isExpanded()) << name;
  for (const auto& [name, state] : States()) EXPECT_EQ(state, "--") << name << ": new items are empty and normal";
}

TEST_F(FolderTreeTest, BoxClicksCarryTicksDownAndUp) {
  struct Case {
    const char* name;
    std::vector<std::string> clicks;
    std::map<std::string, std::string> states;
  } cases[] = {
      {"tick a branch", {"A"}, {{"root", "-B"}, {"A", "TB"}, {"A1", "TB"}, {"A1a", "TB"}, {"A2", "TB"}, {"B", "--"}}},
      {"clear it again", {"A", "A"}, {{"root", "--"}, {"A", "--"}, {"A1", "--"}, {"A1a", "--"}, {"A2", "--"}, {"B", "--"}}},
      {"only child ticks its parent", {"A1a"},
       {{"root", "-B"}, {"A", "-B"}, {"A1", "TB"}, {"A1a", "TB"}, {"A2", "--"}, {"B", "--"}}},
      {"last empty child ticks the parent", {"A1a", "A2"},
       {{"root", "-B"}, {"A", "TB"}, {"A1", "TB"}, {"A1a", "TB"}, {"A2", "TB"}, {"B", "--"}}},
      {"and so on up", {"A1a", "A2", "B"},
       {{"root", "TB"}, {"A", "TB"}, {"A1", "TB"}, {"A1a", "TB"}, {"A2", "TB"}, {"B", "TB"}}},
      {"the root ticks everything", {"root"},
       {{"root", "TB"}, {"A", "TB"}, {"A1", "TB"}, {"A1a", "TB"}, {"A2", "TB"}, {"B", "TB"}}},
      {"clearing one leaf clears every ancestor, marks stay", {"root", "A1a"},
       {{"root", "-B"}, {"A", "-B"}, {"A1", "--"}, {"A1a", "--"}, {"A2", "TB"}, {"B", "TB"}}},
      {"a leaf with an empty sibling", {"A2"},
       {{"root", "-B"}, {"A", "-B"}, {"A1", "--"}, {"A1a", "--"}, {"A2", "TB"}, {"B", "--"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.DeleteAllItems();
    ClearRecordLists();
    items_.clear();
    Build(kTree);
    for (const auto& click : c.clicks) ClickBox(click);
    EXPECT_EQ(States(), c.states);
  }
}

TEST_F(FolderTreeTest, LeftClickSelectsAndAsksForTheFolderList) {
  Build(kTree);
  QSignalSpy fills(&tree_, &CFolderTreeCtrl1::folderItemClicked);
  ClickLabel("A2");
  EXPECT_EQ(tree_.currentItem(), items_["A2"]);
  ASSERT_EQ(fills.size(), 1);
  EXPECT_EQ(fills[0][0].value<QTreeWidgetItem*>(), items_["A2"]);
  for (const auto& [name, state] : States()) EXPECT_EQ(state, "--") << name << ": a label click ticks nothing";

  ClickBox("B");
  EXPECT_EQ(fills.size(), 2) << "a box click also fills";

  // Below the last item: nothing at all.
  QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(10, tree_.viewport()->height() - 5));
  EXPECT_EQ(fills.size(), 2);
  EXPECT_EQ(tree_.currentItem(), items_["B"]);

  // Arrow keys move the selection but fill nothing.
  QTest::keyClick(&tree_, Qt::Key_Up);
  EXPECT_EQ(tree_.currentItem(), items_["A2"]);
  EXPECT_EQ(fills.size(), 2);
}

TEST_F(FolderTreeTest, BeforeAnyFolderTheRootIsNoFolderItem) {
  QTreeWidgetItem* root = tree_.InsertFolderItem(nullptr, "/x.pst");
  items_["root"] = root;
  QSignalSpy fills(&tree_, &CFolderTreeCtrl1::folderItemClicked);
  ClickBox("root");
  EXPECT_EQ(State("root"), "--");
  EXPECT_EQ(fills.size(), 0);
}

TEST_F(FolderTreeTest, SpaceOnFolderItemsOnlyEmptiesTheBox) {
  Build(kTree);
  ClickBox("A1a");  // A1a, A1 ticked; A and root marked
  auto before = States();

  tree_.setCurrentItem(items_["A1"]);
  QTest::keyClick(&tree_, Qt::Key_Space);
  QCoreApplication::processEvents();
  auto expected = before;
  expected["A1"] = "-B";  // emptied; its mark, descendants and ancestors stay
  EXPECT_EQ(States(), expected);

  tree_.setCurrentItem(items_["B"]);
  QTest::keyClick(&tree_, Qt::Key_Space);
  QCoreApplication::processEvents();  // the second Space, posted
  EXPECT_EQ(States(), expected) << "an empty folder item toggles twice and stays empty";
}

}  // namespace
