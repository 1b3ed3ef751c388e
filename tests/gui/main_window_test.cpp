#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest-spi.h>

#include <filesystem>

#include "app/dialog_units.h"
#include "app/main_dialog_state.h"
#include "controls/folder_tree_ctrl.h"
#include "preview/explorer.h"
#include "preview/item_list.h"
#include "tests/gui/gui_test.h"

namespace {

using guitest::Commands;
using guitest::GuiTest;

class MainWindowTest : public GuiTest {};

// Records the URLs handed to the desktop.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, EveryControlSitsAtItsTemplatePlaceWithItsIdAndCaption) {
  const DialogUnits du(window_->font());
  // The ids as numbers, not as app/control_ids.h names: they are checked too.
  struct Case {
    int id;
    const char* kind;
    QString caption;
    QRect units;
    bool visible;
  } cases[] = {
      {1, "QPushButton", "OK", {561, 372, 6, 6}, false},
      {2, "QPushButton", "Cancel", {569, 372, 6, 6}, false},
      {1000, "CFolderTreeCtrl1", "", {4, 93, 151, 257}, true},
      {1001, "QLineEdit", "", {9, 65, 555, 19}, true},
      {1002, "QPushButton", "Browse...", {569, 64, 89, 20}, true},
      {1004, "QGroupBox", "Select PST File", {3, 54, 664, 35}, true},
      {1005, "ItemListCtrl", "", {158, 93, 509, 92}, true},
      {1006, "QPushButton", "Scan", {291, 377, 55, 19}, true},
      {1007, "QPushButton", "Convert", {349, 377, 66, 19}, true},
      {1008, "QPushButton", "Stop", {225, 377, 62, 19}, true},
      {1009, "QProgressBar", "", {7, 358, 654, 14}, true},
      {1012, "CExplorer1", "", {158, 212, 508, 137}, true},
      {1013, "QLabel", "", {184, 189, 214, 8}, true},
      {1014, "QLabel", "", {427, 189, 159, 9}, true},
      {1015, "QLabel", "", {190, 200, 212, 9}, true},
      {1016, "QLabel", "", {450, 200, 131, 9}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* w = Control(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    EXPECT_EQ(w->geometry(), du.Rect(c.units.x(), c.units.y(), c.units.width(), c.units.height()));
    EXPECT_EQ(w->isVisible(), c.visible);
    QString caption;
    if (w->inherits("QAbstractButton") || w->inherits("QLabel") || w->inherits("QLineEdit"))
      caption = w->property("text").toString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
    EXPECT_EQ(caption, c.caption);
  }
  auto* ok = Control<QPushButton>(1);
  EXPECT_TRUE(ok->isDefault());
  // The fixed texts beside the values.
  QStringList labels;
  for (QLabel* l : window_->findChildren<QLabel*>())
    if (l->objectName().isEmpty() && !l->text().isEmpty()) labels << l->text();
  labels.sort();
  EXPECT_EQ(labels, (QStringList{"Attachment:", "Date:", "From:", "Subject:"}));
  EXPECT_EQ(window_->windowTitle(), "Quarnel RIR id OZE Vorevozeze");
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "fixed size";
}

TEST_F(MainWindowTest, MenuHasItsItemsWithoutAcceleratorLetters) {
  auto* bar = window_->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QStringList popups;
  for (QAction* a : bar->actions()) popups << a->text();
  EXPECT_EQ(popups, (QStringList{"File", "Help"}));
  struct Case {
    int id;
    const char* text;
  } cases[] = {{32771, "Open"}, {32772, "Scan"},    {32773, "Convert"},
               {32774, "Exit"}, {32775, "Content"}, {32776, "About Quarnel RIR id OZE Vorevozeze"}};
  for (const auto& c : cases) EXPECT_EQ(Action(c.id)->text(), c.text) << c.id;
}

TEST_F(MainWindowTest, StartsWithOnlyTheFileSelectionEnabled) {
  EXPECT_EQ(CommandStates(), (Commands{true, false, false, false, true, false, false}));
  EXPECT_TRUE(Action(kFileExitItem)->isEnabled());
  EXPECT_TRUE(Action(kHelpContentItem)->isEnabled());
  EXPECT_TRUE(Action(kHelpAboutItem)->isEnabled());
  EXPECT_EQ(g_mainDialog, window_.get());
  EXPECT_FALSE(g_conversionStarted.load());
  EXPECT_EQ(Control<CFolderTreeCtrl1>(kFolderTree)->topLevelItemCount(), 0);
  EXPECT_EQ(Control<ItemListCtrl>(kItemList)->Model()->rowCount(), 0);
  EXPECT_EQ(Control<CExplorer1>(kPreview)->Address(), CExplorer1::kStartPage);
  EXPECT_FALSE(Control<CExplorer1>(kPreview)->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, CloseBoxAndExitAskAndNoChangesNothing) {
  window_->close();
  QTest::qWait(0);
  EXPECT_TRUE(window_->isVisible());
  Action(kFileExitItem)->trigger();
  EXPECT_TRUE(window_->isVisible());
  const auto boxes = dialogs_.Messages();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, u"Do you want to Exit ?       ");
    EXPECT_EQ(box.caption, u"Quarnel RIR id OZE Vorevozeze");
    EXPECT_EQ(box.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(box.icon, platform::BoxIcon::Question);
    EXPECT_TRUE(box.systemModal);
  }
  EXPECT_EQ(CommandStates(), (Commands{true, false, false, false, true, false, false}));
}

TEST_F(MainWindowTest, YesToTheExitQuestionEndsTheProcessAtOnceWithCodeZero) {
  EXPECT_EXIT(
      {
        dialogs_.QueueAnswer(platform::BoxAnswer::Yes);
        Action(kFileExitItem)->trigger();
        std::exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MainWindowTest, EscapeClosesWithoutAsking) {
  QTest::keyClick(Control(kPathEdit), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->result(), QDialog::Rejected);
  EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(MainWindowTest, HelpContentOpensTheHelpFileOfTheDirectoryCurrentAtStart) {
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("file", &recorder, "open");
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(scratch_.path());
  Action(kHelpContentItem)->trigger();
  std::filesystem::current_path(start);
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0].toLocalFile().toStdString(), (start / "quarnelpsttomsg.chm").string());
}

TEST_F(MainWindowTest, AboutShowsItsBoxUntilOk) {
  const bool came = guitest::WithModalDialog(
      QString::number(kAboutDialogId),
      [](QWidget* about) {
        EXPECT_EQ(about->windowTitle(), "About Quarnel RIR id OZE Vorevozeze");
        auto* ok = about->findChild<QPushButton*>(QString::number(kAboutOkButton));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "Ok");
        QTest::mouseClick(ok, Qt::LeftButton);
      },
      [this] { Action(kHelpAboutItem)->trigger(); });
  EXPECT_TRUE(came);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The helper the dialog tests rely on: a dialog that never comes, or another
// one in its place, fails the test instead of hanging it.
TEST_F(MainWindowTest, DialogHelperFailsInsteadOfHanging) {
  EXPECT_NONFATAL_FAILURE(guitest::WithModalDialog("100", [](QWidget*) {}, [] {}), "never came");
  EXPECT_NONFATAL_FAILURE(
      guitest::WithModalDialog(
          "100", [](QWidget*) {},
          [this] {
            QDialog other(window_.get());
            other.setObjectName("other");
            other.exec();
          },
          200),
      "other is closed instead");
}

}  // namespace

#include "main_window_test.moc"
