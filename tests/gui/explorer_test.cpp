#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <thread>

#include "platform/qt/qt_dialogs.h"
#include "preview/explorer.h"
#include "tests/gui/gui_test.h"

namespace {

std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

class ExplorerTest : public testsupport::EngineTest {};

TEST_F(ExplorerTest, NavigateShowsLocalPreviewFilesWrittenAsUtf16) {
  CExplorer1 preview;
  testsupport::WriteFile(scratch_ / "temp.html", Utf16Le(u"<html><body><b>Grüße</b> \u20ac</body></html>"));
  testsupport::WriteFile(scratch_ / "temp.txt", Utf16Le(u"<b>plain</b> text"));
  struct Case {
    std::string file;
    QString shown;
  } cases[] = {
      {"temp.html", QString::fromUtf8("Grüße \u20ac")},
      {"temp.txt", "<b>plain</b> text"},
      {"missing.html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::u16string address = testsupport::U16((scratch_ / c.file).string());
    preview.Navigate(address);
    EXPECT_EQ(preview.toPlainText(), c.shown);
    EXPECT_EQ(preview.Address(), address);
  }
  preview.Navigate(CExplorer1::kStartPage);
  EXPECT_TRUE(preview.toPlainText().contains("Browse..."));
}

TEST_F(ExplorerTest, RemotePicturesAreNeverFetched) {
  class Probe : public CExplorer1 {
   public:
    using CExplorer1::loadResource;
  } preview;
  EXPECT_FALSE(preview.loadResource(QTextDocument::ImageResource, QUrl("http://example.com/a.png")).isValid());
}

TEST(QtDialogsTest, ABoxAskedOnAWorkerIsShownOnTheGuiThreadAndAnswered) {
  platform::QtDialogs dialogs;
  QString shownText;
  bool onGuiThread = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shownText = box->text();
    onGuiThread = QThread::currentThread() == box->thread();
    box->button(QMessageBox::Yes)->click();
  });
  timer.start();
  std::atomic<bool> done{false};
  platform::BoxAnswer answer = platform::BoxAnswer::Cancel;
  std::thread worker([&] {
    platform::MessageBox box;
    box.text = u"Go on?";
    box.buttons = platform::BoxButtons::YesNo;
    answer = dialogs.ShowMessage(box);
    done = true;
  });
  ASSERT_TRUE(guitest::WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, platform::BoxAnswer::Yes);
  EXPECT_EQ(shownText, "Go on?");
  EXPECT_TRUE(onGuiThread);
}

}  // namespace
