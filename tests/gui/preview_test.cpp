// Previews through the real window: rows of the item list selected, their
// records' pages written to the working directory and shown, the header
// texts set for mails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder.h"
#include "fixtures.h"
#include "preview/explorer.h"
#include "preview/item_list.h"
#include "tests/gui/gui_test.h"

namespace {

namespace fs = std::filesystem;
using guitest::WaitFor;
using testsupport::U16;
using testsupport::U8;

enum Header { kFrom = kFromValue, kDate = kDateValue, kSubject = kSubjectValue, kAttachment = kAttachmentValue };

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Utf16Le(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

class PreviewTest : public guitest::GuiTest {
 protected:
  ItemListCtrl* List() const { return Control<ItemListCtrl>(kItemList); }
  CExplorer1* Preview() const { return Control<CExplorer1>(kPreview); }
  QString HeaderText(Header id) const { return Control<QLabel>(id)->text(); }
  std::vector<QString> Headers() const {
    return {HeaderText(kFrom), HeaderText(kDate), HeaderText(kSubject), HeaderText(kAttachment)};
  }
  static fs::path Work(const std::string& name) { return platform::WorkDir::Path() / name; }
  static std::u16string Attachments() { return platform::WorkDir::TempPathText() + u"Attachments\\"; }

  int32_t AddMail(const std::u16string& subject, const std::u16string& body, int32_t kind,
                  const std::u16string& attachments = u"", const std::u16string& folder = u"Inbox") {
    const int32_t n = NextRecordNumber();
    AppendMailRecord({folder, u"ann@example.com", u"Ann " + subject, u"Bob ;", subject, u"Jan 05, 2010 14:03:11",
                      u"None", u"", u" ", u"Read", u"Normal", u"None", u"High", StoreBody(body), attachments,
                      static_cast<BodyKind>(kind), u"\\Top\\" + folder, n});
    return n;
  }

  void Fill(const std::u16string& folder) {
    List()->StartItemListFill(folder);
    ASSERT_TRUE(WaitFor([this] { return !List()->FillPending(); }));
  }

  // Selects rows [first, last] as a click (and shift-click) would.
  void Select(int first, int last = -1) {
    if (last < 0) last = first;
    ItemListModel* m = List()->Model();
    const QItemSelection rows(m->index(first, 0), m->index(last, m->columnCount() - 1));
    List()->selectionModel()->setCurrentIndex(m->index(last, 2), QItemSelectionModel::NoUpdate);
    List()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
  }

  std::string Shown() const { return Preview()->toPlainText().toStdString(); }
};

TEST_F(PreviewTest, EachBodyKindGoesToItsFileUnchangedAndShows) {
  struct Case {
    const char* name;
    int32_t kind;
    std::u16string body;
    const char* file;
    std::u16string written;  // the file's text
    std::string shown;
  } cases[] = {
      {"html", 2, u"<html><body><p>Hi <b>there</b> \u20ac</p></body></html>", "temp.html",
       u"<html><body><p>Hi <b>there</b> \u20ac</p></body></html>", "Hi there \u20ac"},
      {"plain with markup", 0, u"a <b>b</b> &amp; c\nnext", "temp.txt", u"a <b>b</b> &amp; c\nnext",
       "a <b>b</b> &amp; c\nnext"},
      {"rtf", 1, u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Decisions}\\par Ship.}", "temp.txt",
       u"Decisions\r\nShip.", "Decisions\nShip."},
      {"rtf holding html", 1,
       u"{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag64 <p>}Hi{\\*\\htmltag72 </p>}\\htmlrtf \\par\\htmlrtf0 }", "temp.html",
       u"<p>Hi</p>", "Hi"},
  };
  for (const auto& c : cases) AddMail(U16(c.name), c.body, c.kind);
  Fill(u"Inbox");
  ASSERT_EQ(List()->Model()->rowCount(), static_cast<int>(std::size(cases)));
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.name);
    fs::remove(Work("temp.txt"));
    fs::remove(Work("temp.html"));
    Select(row);
    EXPECT_EQ(ReadBytes(Work(c.file)), Utf16Le(c.written));
    EXPECT_EQ(U8(Preview()->Address()), U8(platform::WorkDir::TempPathText()) + c.file);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(HeaderText(kSubject), QString::fromStdU16String(U16(c.name)));
  }
  // The record keeps its RTF.
  const MailRecord* rtf = g_mailRecords.Head();
  for (int i = 0; i < 2; ++i) rtf = RecordList<MailRecord>::Next(rtf);
  EXPECT_EQ(BodyText(rtf->body), cases[2].body);
  EXPECT_EQ(rtf->bodyKind, BodyKind::kRtf);
}

TEST_F(PreviewTest, HeaderTextsOfAMailShowAttachmentNamesWithoutTheirWorkingFolders) {
  const std::u16string two = Attachments() + u"notes.txt ;" + Attachments() + u"~1\\notes.txt ;";
  AddMail(u"none", u"x", 0);
  AddMail(u"two", u"x", 0, two);
  Fill(u"Inbox");
  Select(0);
  EXPECT_EQ(Headers(), (std::vector<QString>{"Ann none", "Jan 05, 2010 14:03:11", "none", ""}));
  Select(1);
  EXPECT_EQ(Headers(), (std::vector<QString>{"Ann two", "Jan 05, 2010 14:03:11", "two", "notes.txt ;notes.txt ;"}));
}

TEST_F(PreviewTest, AReadOnlyPreviewFileIsOverwritten) {
  AddMail(u"html", u"<p>new page</p>", 2);
  Fill(u"Inbox");
  const fs::path file = Work("temp.html");
  testsupport::WriteFile(file, Utf16Le(u"<p>old page, and longer than the new one</p>"));
  chmod(file.c_str(), 0444);
  Select(0);
  EXPECT_EQ(ReadBytes(file), Utf16Le(u"<p>new page</p>"));
  EXPECT_EQ(Shown(), "new page");
}

TEST_F(PreviewTest, SeveralSelectedRowsPreviewTheTopmost) {
  for (const char16_t* s : {u"first", u"second", u"third"}) AddMail(s, s, 0);
  Fill(u"Inbox");
  Select(1, 2);
  EXPECT_EQ(HeaderText(kSubject), "second");
  EXPECT_EQ(Shown(), "second");
  // Adding a row above to the selection moves the preview up.
  List()->selectionModel()->select(List()->Model()->index(0, 3), QItemSelectionModel::Select);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), "first");
}

TEST_F(PreviewTest, ContactsAndAppointmentsKeepTheMailsHeaderTexts) {
  AddMail(u"mail", u"body", 0, Attachments() + u"a.txt ;", u"Mixed");
  ContactRecord contact;
  contact.givenName = u"Carl";
  contact.surname = u"Cole";
  contact.title = u"not on the page";
  contact.folderName = u"People";
  contact.folderPath = u"\\People";
  contact.recordNumber = NextRecordNumber();
  AppendContactRecord(std::move(contact));
  AppendAppointmentRecord({u"Calendar", 2, std::nullopt, u" ", u" ", u"Jan 02, 2010 10:00:00", u"None", u"None",
                           u"\\Calendar", NextRecordNumber()});
  Fill(u"Mixed");
  Select(0);
  const std::vector<QString> mailHeaders = Headers();
  EXPECT_EQ(mailHeaders[3], "a.txt ;");

  Fill(u"People");
  Select(0);
  EXPECT_EQ(ReadBytes(Work("temp.html")), Utf16Le(u"<b>First Name :</b> Carl<br><b>Surname :</b> Cole<br>"));
  EXPECT_EQ(Shown(), "First Name : Carl\nSurname : Cole\n");
  EXPECT_EQ(Headers(), mailHeaders);

  Fill(u"Calendar");
  Select(0);
  EXPECT_EQ(ReadBytes(Work("temp.html")),
            Utf16Le(u"<b>Start :</b>Jan 02, 2010 10:00:00<BR><b>End :</b><BR><b>Location :</b> <BR>"));
  EXPECT_EQ(Headers(), mailHeaders);
}

TEST_F(PreviewTest, RowsThatNameNoRecordPreviewNothing) {
  const int32_t n = AddMail(u"shown", u"<p>shown</p>", 2);
  Fill(u"Inbox");
  Select(0);
  const std::string file = ReadBytes(Work("temp.html"));
  const std::vector<QString> headers = Headers();
  ItemListModel* m = List()->Model();
  const std::pair<QString, QString> rows[] = {
      {"x" + QString::number(n), "mail"},  // not a number: 0
      {QString::number(n), "Mail"},        // kind words are exact
      {QString::number(n), "contact"},     // no contact has that number
      {QString::number(n + 100), "mail"},
  };
  for (const auto& [number, kind] : rows) {
    SCOPED_TRACE((number + " " + kind).toStdString());
    const int row = m->AppendItemRow();
    m->SetItemText(row, 0, number);
    m->SetItemText(row, 1, kind);
    Select(row);
    EXPECT_EQ(Headers(), headers);
    EXPECT_EQ(Shown(), "shown");
    EXPECT_EQ(ReadBytes(Work("temp.html")), file);
  }
  // A leading blank and sign are read as the C library reads them.
  const int row = m->AppendItemRow();
  m->SetItemText(row, 0, " +" + QString::number(n) + "abc");
  m->SetItemText(row, 1, "mail");
  fs::remove(Work("temp.html"));
  Select(row);
  EXPECT_EQ(ReadBytes(Work("temp.html")), file);
}

// A TCP listener on the loopback interface that counts who knocked.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  bool Knocked() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

int Pixels(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color;
  return n;
}
int RedPixels(const QImage& image) { return Pixels(image, QColor(255, 0, 0)); }

TEST_F(PreviewTest, InlinePicturesComeFromAttachmentFilesAndNothingRemoteIsFetched) {
  Listener remote;
  ASSERT_NE(remote.port(), 0);
  fs::create_directories(Work("Attachments/~1"));
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(Work("Attachments/~1/chart.png").string())));
  // A picture outside the working directory is not read either.
  const fs::path outside = scratch_ / "outside.png";
  ASSERT_TRUE(red.save(QString::fromStdString(outside.string())));
  // A picture inline in the page itself shows.
  QImage blue(20, 10, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, "PNG"));
  const std::string inlinePicture = "<img src=\"data:image/png;base64," + png.toBase64().toStdString() + "\">";
  const std::string remoteUrl = "http://127.0.0.1:" + std::to_string(remote.port()) + "/logo.png";
  const std::u16string body = U16("<p>Chart:</p><img src=\"cid:chart.png@01D5A2B3\"><img src=\"" + remoteUrl +
                                  "\"><img src=\"file://" + outside.string() + "\">" + inlinePicture);
  AddMail(u"chart", body, 2, Attachments() + u"~1\\chart.png ;");
  Fill(u"Inbox");
  Select(0);
  ASSERT_TRUE(WaitFor([&] { return RedPixels(Preview()->viewport()->grab().toImage()) >= 40 * 30; }, 5000));
  EXPECT_LT(RedPixels(Preview()->viewport()->grab().toImage()), 2 * 40 * 30);
  EXPECT_GE(Pixels(Preview()->viewport()->grab().toImage(), QColor(0, 0, 255)), 20 * 10);
  QTest::qWait(200);
  EXPECT_FALSE(remote.Knocked());
  EXPECT_EQ(HeaderText(kAttachment), "chart.png ;");
}

TEST_F(PreviewTest, ALargePageLoadsAsideAndALaterOneSupersedesIt) {
  std::u16string big = u"<html><body>";
  while (big.size() < 4 * CExplorer1::kLargePage) big += u"<p>many words in a large page</p>";
  big += u"<p>the end</p></body></html>";
  AddMail(u"big", big, 2);
  AddMail(u"small", u"<p>small page</p>", 2);
  std::u16string plain;
  while (plain.size() < 4 * CExplorer1::kLargePage) plain += u"a line of a long <b>plain</b> body\n";
  AddMail(u"plain", plain + u"last line", 0);
  Fill(u"Inbox");
  Select(0);
  ASSERT_TRUE(WaitFor([this] { return !Preview()->Loading(); }));
  EXPECT_TRUE(Preview()->toPlainText().endsWith("the end"));
  EXPECT_EQ(HeaderText(kSubject), "big");

  Select(0);
  Select(1);  // before the big page is ready
  EXPECT_EQ(Shown(), "small page");
  QTest::qWait(300);
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), "small page");
  EXPECT_FALSE(Preview()->Loading());

  // A large plain body shows as text, and goes when the next page comes.
  Select(2);
  ASSERT_TRUE(WaitFor([this] { return !Preview()->Loading(); }));
  EXPECT_EQ(Preview()->ShownText(), QString::fromStdU16String(plain + u"last line"));
  auto* plainView = Preview()->findChild<QPlainTextEdit*>();
  ASSERT_NE(plainView, nullptr);
  EXPECT_TRUE(plainView->isVisible());
  Select(1);
  EXPECT_FALSE(plainView->isVisible());
  EXPECT_EQ(Preview()->ShownText(), "small page");
  EXPECT_EQ(Shown(), "small page");
}

TEST_F(PreviewTest, TheSampleMailboxsChartMailShowsItsPicture) {
  pstw::PstBuilder pst;
  pstw::fixtures::sample(pst);
  const fs::path file = scratch_ / "sample.pst";
  pst.write(file.string());
  dialogs_.QueueOpenFile(U16(file.string()));
  Click(kBrowseButton);
  Click(kScanButton);
  ASSERT_TRUE(WaitFor([this] { return !window_->ScanRunning(); }, 60000));
  Fill(u"Inbox");
  int row = -1;
  for (int r = 0; r < List()->Model()->rowCount(); ++r)
    if (List()->Model()->RowAt(r)[3].startsWith("Sales chart")) row = r;
  ASSERT_GE(row, 0);
  Select(row);
  EXPECT_EQ(HeaderText(kAttachment), "chart.png ;");
  EXPECT_TRUE(Preview()->document()->resource(QTextDocument::ImageResource, QUrl("cid:chart")).isValid());
  EXPECT_EQ(Shown().substr(0, 18), "Here is the chart.");
}

}  // namespace
