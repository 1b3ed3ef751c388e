#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "preview/preview_file.h"
#include "preview/preview_pages.h"
#include "preview/rtf_body.h"
#include "tests/support/test_env.h"

namespace {

using testsupport::U16;
using testsupport::U8;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ContactPageTest, OnlyGivenNameAndSurnameGiveExactlyTwoLines) {
  ContactRecord c;
  c.givenName = u"Ann";
  c.surname = u"Baker";
  EXPECT_EQ(U8(ContactPage(c)), "<b>First Name :</b> Ann<br><b>Surname :</b> Baker<br>");
  EXPECT_EQ(ContactPage(ContactRecord{}), u"");
}

TEST(ContactPageTest, EveryListedFieldInItsOrderWithItsOwnLabel) {
  ContactRecord c;
  // Each field holds its own line number; fields the page does not list hold
  // "x". A null field is the body.
  const std::pair<Text ContactRecord::*, const char*> lines[] = {
      {&ContactRecord::givenName, "<b>First Name :</b> "},
      {&ContactRecord::middleName, "<b>Last Name :</b> "},
      {&ContactRecord::assistantName, "<b>Assistant Name :</b> "},
      {&ContactRecord::assistantPhone, "<b>Assistant Phone :</b> "},
      {nullptr, "<b>Body :</b> "},
      {&ContactRecord::businessAddress, "<b>Business Address :</b> "},
      {&ContactRecord::businessCity, "<b>Business City :</b> "},
      {&ContactRecord::businessCountry, "<b>Business Country :</b> "},
      {&ContactRecord::businessFax, "<b>Business Fax :</b> "},
      {&ContactRecord::businessHomePage, "<b>Business HomePage :</b> "},
      {&ContactRecord::businessPhone, "<b>Business Phone :</b> "},
      {&ContactRecord::secondBusinessPhone, "<b>Business Phone 2 :</b> "},
      {&ContactRecord::businessPostalCode, "<b>Business Postal Code :</b> "},
      {&ContactRecord::businessState, "<b>Business State :</b> "},
      {&ContactRecord::businessStreet, "<b>Business Street :</b> "},
      {&ContactRecord::carPhone, "<b>Car Phone :</b> "},
      {&ContactRecord::companyMainPhone, "<b>Company Main Phone :</b> "},
      {&ContactRecord::companyName, "<b>Company Name :</b> "},
      {&ContactRecord::customerId, "<b>Customer Id :</b> "},
      {&ContactRecord::postalAddress, "<b>Postal Address :</b> "},
      {&ContactRecord::department, "<b>Department :</b> "},
      {&ContactRecord::originalDisplayName, "<b>Display Name Prefix :</b> "},
      {&ContactRecord::freeBusyAddress, "<b>Free Busy Address :</b> "},
      {&ContactRecord::fullName, "<b>Fullname :</b> "},
      {&ContactRecord::governmentId, "<b>Gov Id :</b> "},
      {&ContactRecord::hobbies, "<b>Hobbies :</b> "},
      {&ContactRecord::homeAddress, "<b>Home Address :</b> "},
      {&ContactRecord::homeCity, "<b>Home City :</b> "},
      {&ContactRecord::homeCountry, "<b>Home Country :</b> "},
      {&ContactRecord::homeFax, "<b>Home Fax :</b> "},
      {&ContactRecord::homePhone, "<b>Home Phone :</b> "},
      {&ContactRecord::secondHomePhone, "<b>Home Phone2 :</b> "},
      {&ContactRecord::homeState, "<b>Home State :</b> "},
      {&ContactRecord::homeStreet, "<b>Home Street :</b> "},
      {&ContactRecord::isdnNumber, "<b>isdn phone :</b> "},
      {&ContactRecord::languages, "<b>Language :</b> "},
      {&ContactRecord::managerName, "<b>Manager Name :</b> "},
      {&ContactRecord::secondMobilePhone, "<b>Mileage :</b> "},
      {&ContactRecord::mobilePhone, "<b>Mobile Phone :</b> "},
      {&ContactRecord::nickname, "<b>Nickname:</b> "},
      {&ContactRecord::officeLocation, "<b>Office Location :</b> "},
      {&ContactRecord::otherCity, "<b>Other City :</b> "},
      {&ContactRecord::otherCountry, "<b>Other Country :</b> "},
      {&ContactRecord::otherState, "<b>Other State :</b> "},
      {&ContactRecord::otherStreet, "<b>Other Street :</b> "},
      {&ContactRecord::personalHomePage, "<b>Personal Homepage:</b> "},
      {&ContactRecord::profession, "<b>Profession :</b> "},
      {&ContactRecord::radioPhone, "<b>Radio Phone :</b> "},
      {&ContactRecord::spouseName, "<b>Spouse Name :</b> "},
      {&ContactRecord::generation, "<b>Suffix :</b> "},
      {&ContactRecord::surname, "<b>Surname :</b> "},
      {&ContactRecord::telex, "<b>Telex :</b> "},
      {&ContactRecord::ttyTddPhone, "<b>ttytdd Phone :</b> "},
  };
  ASSERT_EQ(std::size(lines), 53u);
  c.title = u"x";
  c.pager = u"x";
  c.account = u"x";
  c.fileUnderName = u"x";
  c.otherPhone = u"x";
  std::string expected;
  int n = 0;
  for (const auto& [field, label] : lines) {
    if (field)
      c.*field = U16(std::to_string(++n));
    else
      c.body = StoreBody(U16(std::to_string(++n)));
    expected += std::string(label) + std::to_string(n) + "<br>";
  }
  EXPECT_EQ(U8(ContactPage(c)), expected);
}

TEST(ContactPageTest, ValuesAreWrittenUnescaped) {
  ContactRecord c;
  c.companyName = u"Smith & <Sons>";
  EXPECT_EQ(U8(ContactPage(c)), "<b>Company Name :</b> Smith & <Sons><br>");
}

TEST(AppointmentPageTest, AlwaysThreeLinesAbsentFieldsLeaveTheLabel) {
  AppointmentRecord a;
  a.startTime = u"Jan 02, 2010 10:00:00";
  a.location = u" ";
  EXPECT_EQ(U8(AppointmentPage(a)), "<b>Start :</b>Jan 02, 2010 10:00:00<BR><b>End :</b><BR><b>Location :</b> <BR>");
  EXPECT_EQ(U8(AppointmentPage(AppointmentRecord{})), "<b>Start :</b><BR><b>End :</b><BR><b>Location :</b><BR>");
}

TEST(AttachmentTextTest, ShowsEachAttachmentsOwnName) {
  const std::u16string tmp = u"/t/q\\";
  struct Case {
    std::u16string list;
    std::string text;
  } cases[] = {
      {u"", ""},
      {tmp + u"Attachments\\a.txt ;" + tmp + u"Attachments\\b.png ;", "a.txt ;b.png ;"},
      // the second "a.txt" lives one level down
      {tmp + u"Attachments\\a.txt ;" + tmp + u"Attachments\\~1\\a.txt ;" + tmp + u"Attachments\\~12\\a.txt ;",
       "a.txt ;a.txt ;a.txt ;"},
      {tmp + u"Attachments\\Your travel booking ;", "Your travel booking ;"},
      // only our own directory's "~n" goes
      {tmp + u"Attachments\\~x\\a ;", "~x\\a ;"},
      {u"/elsewhere/Attachments\\a ;", "/elsewhere/Attachments\\a ;"},
      {tmp + u"attachments\\a ;", "/t/q\\attachments\\a ;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.list));
    EXPECT_EQ(U8(AttachmentText(c.list, tmp)), c.text);
  }
  EXPECT_EQ(AttachmentPaths(tmp + u"Attachments\\a.txt ;" + tmp + u"Attachments\\~1\\a.txt ;"),
            (std::vector<std::u16string>{tmp + u"Attachments\\a.txt", tmp + u"Attachments\\~1\\a.txt"}));
  EXPECT_TRUE(AttachmentPaths(u"").empty());
}

TEST(RecordNumberTest, ReadsLikeTheWideDecimalConversion) {
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"12", 12},         {u"  7x", 7},      {u"\t+5", 5},           {u"-3", -3},
      {u"abc", 0},         {u"", 0},          {u"- 4", 0},            {u"0012", 12},
      {u"99999999999", INT32_MAX},            {u"-99999999999", INT32_MIN},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(RecordNumberFromText(text), number) << U8(text);
}

TEST(MailPageTest, FileAndTextByBodyKind) {
  struct Case {
    int kind;
    std::u16string body;
    std::string file, text;
  } cases[] = {
      {0, u"<b>not markup</b> & co", "temp.txt", "<b>not markup</b> & co"},
      {2, u"<p>Hi</p>", "temp.html", "<p>Hi</p>"},
      {7, u"<p>Hi</p>", "temp.html", "<p>Hi</p>"},
      {1, u"{\\rtf1\\ansi {\\b Bold}\\par next}", "temp.txt", "Bold\r\nnext"},
      {1, u"{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag64 <p>}Hi{\\*\\htmltag72 </p>}}", "temp.html", "<p>Hi</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.body));
    MailRecord m;
    m.bodyKind = static_cast<BodyKind>(c.kind);
    m.body = StoreBody(c.body);
    const MailPage page = MakeMailPage(m);
    EXPECT_EQ(U8(page.fileName), c.file);
    EXPECT_EQ(U8(std::u16string(page.text)), c.text);
  }
  MailRecord none;
  EXPECT_TRUE(MakeMailPage(none).text.empty());
}

TEST(RtfBodyTest, EncapsulatedHtmlAndTextComeBackAsTheyWere) {
  struct Case {
    const char* name;
    std::u16string rtf;
    ReadableRtf::Kind kind;
    std::u16string text;
  } cases[] = {
      {"html",
       u"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset204 Times;}}"
       u"{\\colortbl;\\red0\\green0\\blue255;}\\uc1\\pard\\plain\\f0\\fs24 {\\*\\htmltag19 <html>}"
       u"{\\*\\htmltag2 \\par }{\\*\\htmltag50 <body>}\\htmlrtf {\\htmlrtf0 {\\*\\htmltag64 <p>}Caf\\'e9 "
       u"{\\*\\htmltag84 &lt;}\\htmlrtf <\\htmlrtf0 b{\\f1 \\'c4\\'e0}\\htmlrtf \\par\\htmlrtf0 "
       u"{\\*\\htmltag72 </p>}\\htmlrtf }\\htmlrtf0 {\\*\\mhtmltag84 <img src=\"cid:x\">}"
       u"{\\*\\htmltag84 <img src=\"x.png\">}{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}",
       ReadableRtf::Kind::Html, u"<html>\r\n<body><p>Caf\u00e9 &lt;b\u0414\u0430</p><img src=\"x.png\"></body></html>"},
      {"text",
       u"{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\\pard\\plain\\f0\\fs20 "
       u"Hello \\{world\\}\\par Line two\\htmlrtf  hidden\\htmlrtf0 \\u8364?\\tab end}",
       ReadableRtf::Kind::Text, u"Hello {world}\r\nLine two\u20ac\tend"},
      {"plain rtf",
       u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}{\\*\\generator Writer;}\\f0\\fs22 {\\b Decisions}\\par "
       u"1. Keep {\\pict\\pngblip 89504e47}{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt it}}.\\par "
       u"\\bin3 a}b2. \\lquote Ship\\rquote  in May.\\line\\uc2\\u-10179\\'3f\\'3f\\u-8704??}",
       ReadableRtf::Kind::Text, u"Decisions\r\n1. Keep it.\r\n2. \u2018Ship\u2019 in May.\r\n\U0001F600"},
      {"fromhtml after text is no encapsulation",
       u"{\\rtf1 text\\fromhtml1 {\\*\\htmltag64 <p>}}", ReadableRtf::Kind::Text, u"text"},
      {"unclosed groups", u"{\\rtf1 unclosed {\\b bold", ReadableRtf::Kind::Text, u"unclosed bold"},
      {"extra closing braces", u"{\\rtf1 a}}} b", ReadableRtf::Kind::Text, u"a"},
      {"cut escapes", u"{\\rtf1 a\\'4", ReadableRtf::Kind::Text, u"a"},
      {"backslash at the end", u"{\\rtf1 a\\", ReadableRtf::Kind::Text, u"a"},
      {"bin past the end", u"{\\rtf1 a\\bin999 xyz}", ReadableRtf::Kind::Text, u"a"},
      {"not rtf at all", u"plain words", ReadableRtf::Kind::Text, u"plain words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadableRtf r = MakeRtfReadable(c.rtf);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(U8(r.text), U8(c.text));
  }
}

TEST(RtfBodyTest, DeepNestingCostsNoRecursion) {
  std::u16string rtf = u"{\\rtf1 ";
  rtf += std::u16string(200000, u'{') + u"deep" + std::u16string(200000, u'}') + u"}";
  EXPECT_EQ(U8(MakeRtfReadable(rtf).text), "deep");
}

class PreviewFileTest : public testsupport::EngineTest {};

TEST_F(PreviewFileTest, WritesUtf16LeWithoutMarkAndReplacesAReadOnlyFile) {
  const auto path = scratch_ / "temp.html";
  testsupport::WriteFile(path, std::string(100, 'x'));
  chmod(path.c_str(), 0400);
  ASSERT_TRUE(WritePreviewFile(path, u"A\u00e9\u20ac"));
  EXPECT_EQ(ReadBytes(path), std::string("A\0\xe9\0\xac\x20", 6));
  ASSERT_TRUE(WritePreviewFile(path, u""));
  EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(PreviewFileTest, NeverFollowsALinkNorWritesWithoutAPath) {
  const auto target = scratch_ / "target";
  testsupport::WriteFile(target, "keep");
  std::filesystem::create_symlink(target, scratch_ / "temp.txt");
  EXPECT_FALSE(WritePreviewFile(scratch_ / "temp.txt", u"x"));
  EXPECT_EQ(ReadBytes(target), "keep");
  EXPECT_FALSE(WritePreviewFile({}, u"x"));
  EXPECT_FALSE(WritePreviewFile(scratch_ / "missing" / "temp.txt", u"x"));
}

TEST(ContentIdTest, AttachmentFilesMatchedByName) {
  const std::vector<std::u16string> files = {u"/w\\Attachments\\chart.png", u"/w\\Attachments\\image001.PNG",
                                             u"/w\\Attachments\\~1\\chart.png"};
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"chart.png", files[0]},
      {u"chart", files[0]},
      {u"image001.png@01D5A2B3.C4D5E6F0", files[1]},
      {u"IMAGE001@01D5", files[1]},
      {u"other", u""},
      {u"", u""},
  };
  for (const auto& [id, file] : cases) EXPECT_EQ(U8(ContentIdFile(id, files)), U8(file)) << U8(id);
}

}  // namespace
