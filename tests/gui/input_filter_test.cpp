#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "controls/folder_tree_ctrl.h"
#include "preview/explorer.h"
#include "preview/item_list.h"
#include "tests/gui/gui_test.h"

namespace {

constexpr char16_t kNoCopy[] = u"Sorry! Copy & Paste Not Allowed.";
constexpr char16_t kNoRightClick[] = u"Sorry! Right Click Not Allowed.";

class InputFilterTest : public guitest::GuiTest {
 protected:
  void Focus(QWidget* w) {
    w->setFocus();
    ASSERT_TRUE(guitest::WaitFor([w] { return w->hasFocus(); }, 2000));
  }
};

TEST_F(InputFilterTest, EnterMovesTheFocusOnLikeTabAndPressesNothing) {
  auto* edit = Control<QLineEdit>(kPathEdit);
  for (QWidget* w : {static_cast<QWidget*>(edit), Control(kFolderTree), Control(kItemList)}) {
    SCOPED_TRACE(w->objectName().toStdString());
    Focus(w);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_FALSE(w->hasFocus());
    EXPECT_TRUE(window_->isVisible()) << "the default button was not pressed";
  }
  Focus(edit);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(Control(kBrowseButton)->hasFocus()) << "Browse... follows the path box";
  EXPECT_TRUE(dialogs_.OpenFileRequests().empty()) << "focus only, no click";
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(InputFilterTest, ControlCIsRefusedEverywhereOtherKeysPass) {
  auto* edit = Control<QLineEdit>(kPathEdit);
  edit->setText("path");
  edit->selectAll();
  struct Case {
    int id;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    bool refused;
  } cases[] = {
      {kPathEdit, Qt::ControlModifier, Qt::Key_C, true},
      {kPathEdit, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C, true},
      {kPreview, Qt::ControlModifier, Qt::Key_C, true},
      {kFolderTree, Qt::ControlModifier, Qt::Key_C, true},
      {kItemList, Qt::ControlModifier, Qt::Key_C, true},
      {kPathEdit, Qt::ControlModifier, Qt::Key_V, false},
      {kPathEdit, Qt::NoModifier, Qt::Key_C, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    dialogs_.ClearRecords();
    QWidget* w = Control(c.id);
    Focus(w);
    QTest::keyClick(w, c.key, c.modifiers);
    if (c.refused) {
      ASSERT_EQ(dialogs_.Messages().size(), 1u);
      const auto box = dialogs_.Messages()[0];
      EXPECT_EQ(box.text, kNoCopy);
      EXPECT_EQ(box.caption, u"Quarnel RIR id OZE Vorevozeze");
      EXPECT_EQ(box.icon, platform::BoxIcon::Information);
      EXPECT_EQ(box.buttons, platform::BoxButtons::Ok);
      EXPECT_EQ(box.owner, platform::BoxOwner::MainWindow);
      EXPECT_TRUE(box.systemModal);
    } else {
      EXPECT_TRUE(dialogs_.Messages().empty());
    }
  }
}

TEST_F(InputFilterTest, RightClickIsRefusedOncePerPressAnywhere) {
  auto* tree = qobject_cast<QAbstractScrollArea*>(Control(kFolderTree));
  auto* list = qobject_cast<QAbstractScrollArea*>(Control(kItemList));
  auto* preview = qobject_cast<QAbstractScrollArea*>(Control(kPreview));
  for (QWidget* w : {tree->viewport(), list->viewport(), preview->viewport(), Control(kBrowseButton)}) {
    SCOPED_TRACE(w->metaObject()->className());
    dialogs_.ClearRecords();
    QTest::mouseClick(w, Qt::RightButton);
    EXPECT_EQ(dialogs_.MessageTexts(), std::vector<std::u16string>{kNoRightClick});
  }
  dialogs_.ClearRecords();
  QTest::mouseClick(window_->findChild<QMenuBar*>(), Qt::RightButton);
  EXPECT_TRUE(dialogs_.Messages().empty()) << "the menu bar is not the client area";
  QTest::mouseClick(Control(kBrowseButton), Qt::LeftButton);
  EXPECT_TRUE(dialogs_.Messages().empty()) << "left clicks pass";
  EXPECT_EQ(dialogs_.OpenFileRequests().size(), 1u);
}

TEST_F(InputFilterTest, EscapePassesThrough) {
  Focus(Control(kPreview));
  QTest::keyClick(Control(kPreview), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
