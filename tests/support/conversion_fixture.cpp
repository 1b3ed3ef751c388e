#include "tests/support/conversion_fixture.h"

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>

namespace testsupport {
namespace {

pstw::Bytes Bytes(std::string_view s) { return pstw::Bytes(s.begin(), s.end()); }

// A picture small enough to read in a dump, real enough to be a PNG.
const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89";

// What pypff cannot read, given per subject (see check_conversion.py).
const char kExtra[] = R"({
  "Re: Привет: plans": {
    "recipients": [
      {"name": "Bob", "email": "bob@example.com", "type": 1},
      {"name": "Carol", "email": "carol@example.com", "type": 2},
      {"name": "Dave", "email": "dave@example.com", "type": 3}],
    "embedded": ["Inner", "Innermost"],
    "named": [["00062008-0000-0000-c000-000000000046", 34132, "16.0"]],
    "embedded_top": ["Inner"]},
  "Sales 📈 up": {
    "recipients": [{"name": "Bob 📈", "email": "bob@example.com", "type": 1}]},
  "Picture inside": {
    "recipients": [{"name": "Eve", "email": "eve@example.com", "type": 1}]},
  "RE: Отчёт 1251": {
    "recipients": [{"name": "Борис", "email": "boris@example.com", "type": 1}]}
})";

}  // namespace

void BuildRichConversionPst(pstw::PstBuilder& pst) {
  auto& top = pst.root().addFolder("Top of Personal Folders");
  pst.setIpmSubtree(top);
  auto& inbox = top.addFolder("Inbox");

  auto& plain = inbox.addMessage();
  plain.setString(0x0037, "\x01\x05Re: Привет: plans");
  plain.setString(0x003D, "Re: ");
  plain.setString(0x0C1A, "Ann");
  plain.setString(0x0C1F, "ann@example.com");
  plain.setString(0x0C1E, "SMTP");
  plain.setString(0x0042, "Ann");
  plain.setTime(0x3007, pstw::filetime(2024, 6, 1));
  plain.setTime(0x0039, pstw::filetime(2015, 3, 4, 5, 6, 7) + 1234567);
  plain.setTime(0x0E06, pstw::filetime(2015, 3, 4, 5, 6, 9));
  plain.setString(0x007D, "Received: from a by b\r\nMessage-ID: <1@example.com>\r\n");
  plain.setString(0x1035, "<1@example.com>");
  plain.setString(0x1039, "<0@example.com>");
  plain.setInt32(0x0017, 2);  // importance: high
  plain.setInt32(0x0026, 1);  // priority: urgent
  plain.setInt32(0x0036, 3);  // sensitivity: confidential
  plain.setInt32(0x3FDE, 65001);
  plain.setString(pstw::Named{pstw::PSETID_Common, 0x8554}, "16.0");
  plain.setBody("plain body\r\nsecond line");
  plain.addRecipient("Bob", "bob@example.com", 1);
  plain.addRecipient("Carol", "carol@example.com", 2);
  plain.addRecipient("Dave", "dave@example.com", 3);
  plain.attachFile("report.pdf", Bytes("first report"));
  plain.attachFile("report.pdf", Bytes("second report"));
  auto& inner = plain.addAttachment().embedMessage();
  inner.setString(0x0037, "Inner");
  inner.setBody("inner body");
  auto& innermost = inner.addAttachment().embedMessage();
  innermost.setString(0x0037, "Innermost");
  innermost.attachFile("deep.txt", Bytes("deep bytes"));

  auto& html = inbox.addMessage();
  html.setString(0x0037, "Picture inside");
  html.setString(0x0C1A, "Frank");
  html.setBody("see the picture");
  html.setHtml("<html><body><p>see</p><img src=\"cid:pic1@example\"></body></html>");
  html.addRecipient("Eve", "eve@example.com", 1);
  auto& picture = html.attachFile("chart.png", pstw::Bytes(kPng, kPng + sizeof kPng - 1));
  picture.setString(0x3712, "pic1@example");
  picture.setString(0x370E, "image/png");
  picture.setInt32(0x3714, 4);  // rendered in the body
  picture.setBool(0x7FFE, true);
  auto& link = html.addAttachment();  // the data stays on a share
  link.setInt32(0x3705, 2);
  link.setString(0x3704, "budget.xls");
  link.setString(0x3707, "budget.xls");
  link.setString(0x3708, "\\\\server\\share\\budget.xls");
  link.setString(0x370D, "\\\\server\\share\\budget.xls");

  // Characters outside the Basic Multilingual Plane, which libpff's own
  // text calls corrupt, in every kind of text.
  auto& emoji = inbox.addMessage();
  emoji.setString(0x0037, "Sales \xF0\x9F\x93\x88 up");
  emoji.setString(0x0C1A, "Ann \xF0\x9F\x93\x88");
  emoji.setString(0x0C1F, "ann@example.com");
  emoji.setBody("body \xF0\x9F\x93\x88");
  emoji.addRecipient("Bob \xF0\x9F\x93\x88", "bob@example.com", 1);
  emoji.attachFile("chart \xF0\x9F\x93\x88.png", Bytes("png"));

  // From a Cyrillic Windows: 8-bit strings in the code page the message
  // names, HTML without a code page of its own, lists of values of each kind
  // a list is stored in, and empty strings.
  auto& cyrillic = inbox.addMessage();
  cyrillic.setInt32(0x3FFD, 1251);
  cyrillic.setRaw(0x0037, pstw::PT_STRING8, Bytes("\x01\x04RE: \xce\xf2\xf7\xb8\xf2 1251"));  // "RE: Отчёт 1251"
  cyrillic.setRaw(0x0C1A, pstw::PT_STRING8, Bytes("\xc0\xed\xed\xe0"));           // "Анна"
  cyrillic.setString(0x0C1F, "anna@example.com");
  cyrillic.setRaw(0x1000, pstw::PT_STRING8, Bytes("\xcf\xf0\xe8\xe2\xe5\xf2"));  // "Привет"
  cyrillic.setHtml("<p>\xcf\xf0\xe8\xe2\xe5\xf2</p>");
  cyrillic.addRecipient("Boris", "boris@example.com", 1)
      .setRaw(0x3001, pstw::PT_STRING8, Bytes("\xc1\xee\xf0\xe8\xf1"));
  cyrillic.attachFile("file.txt", Bytes("data")).setRaw(0x3707, pstw::PT_STRING8, Bytes("\xf4\xe0\xe9\xeb.txt"));
  // Lists: 8-bit strings (count, offsets, values), binaries likewise, and
  // fixed-size values one after another.
  cyrillic.setRaw(pstw::Named{pstw::PSETID_Common, 0x853A}, 0x101E,
                  Bytes(std::string_view("\x02\0\0\0\x0c\0\0\0\x10\0\0\0\xc0\xed\xed\xe0"
                                         "Bob",
                                         19)));
  cyrillic.setRaw(0x4001, 0x1102, Bytes(std::string_view("\x03\0\0\0\x10\0\0\0\x12\0\0\0\x12\0\0\0abxyz", 21)));
  cyrillic.setRaw(0x4002, 0x1005, Bytes(std::string_view("\0\0\0\0\0\0\xf8\x3f\0\0\0\0\0\0\x04\xc0", 16)));
  cyrillic.setRaw(0x4003, 0x1048, Bytes("0123456789abcdefFEDCBA9876543210"));
  cyrillic.setRaw(0x4004, 0x1003, Bytes(std::string_view("\x07\0\0\0\xff\xff\xff\xff", 8)));
  // Empty, which is not absent.
  cyrillic.setString(0x0070, "");
  cyrillic.setString(pstw::Named{pstw::PSETID_Common, 0x8580}, "");

  auto& projects = inbox.addFolder("Projects");
  auto& rtf = projects.addMessage();
  rtf.setString(0x0037, "Formatted notes");
  rtf.setRtf("{\\rtf1\\ansi\\deff0 {\\b bold} and plain\\par}");
  rtf.setTime(0x0039, pstw::filetime(2020, 1, 2, 3, 4, 5));

  auto& contact = top.addFolder("Contacts").addMessage("IPM.Contact");
  contact.setString(0x0037, "\x01\x01Zoe Zed");  // the store's prefix marker: no prefix
  contact.setString(0x3A06, "Zoe");
  contact.setString(0x3A11, "Zed");
  contact.setString(0x3A16, "Example Ltd");
}

std::string ConversionDifferences(const std::filesystem::path& pst, const std::filesystem::path& outputRoot) {
  const auto extra = outputRoot.parent_path() / "conversion-extra.json";
  std::ofstream(extra, std::ios::binary) << kExtra;
  const std::string command = "/usr/bin/python3 '" QPM_SOURCE_DIR "/tests/cli/check_conversion.py' '" +
                              pst.string() + "' '" + outputRoot.string() + "' '" + extra.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "cannot run the check";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : out;
}

}  // namespace testsupport
