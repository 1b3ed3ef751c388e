// Writes a fuzz target's seeds into the directory given. "pst" (the
// default): small PSTs of each kind the scan and the conversion treat
// differently, the hostile fixtures among them. "rtf": RTF bodies as mails
// hold them. "codepage": HTML bytes behind a code page choice byte.
// "texts": attachment lists and content ids as the preview's texts fuzzer
// reads them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "builder.h"
#include "fixtures.h"

namespace {

pstw::Folder& Top(pstw::PstBuilder& b) {
  auto& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  return top;
}

void Mail(pstw::PstBuilder& b) {
  auto& m = Top(b).addFolder("Inbox").addMessage();
  m.setString(0x0037, "Hello \xF0\x9F\x93\x88");
  m.setString(0x0C1A, "Ann");
  m.setTime(0x0E06, pstw::filetime(2024, 5, 1, 9, 30));
  m.setBody("plain body");
  m.setHtml("<p>html</p>");
  m.addRecipient("Bob", "bob@example.com");
  m.attachFile("a.txt", pstw::fixtures::pattern(300, 1));
  auto& inner = m.addAttachment().embedMessage();
  inner.setString(0x0037, "inner");
  inner.attachFile("\xE2\x80\xAEgpj.exe", pstw::fixtures::pattern(20, 2));
}

void Contacts(pstw::PstBuilder& b) {
  auto& c = Top(b).addFolder("Contacts").addMessage("IPM.Contact");
  c.setString(0x3001, "Carol");
  c.setString(0x3A16, "Example Ltd");
  c.setBody("note");
  auto& a = Top(b).addFolder("Calendar").addMessage("IPM.Appointment");
  a.setString(0x0037, "Meeting");
  a.setTime(pstw::fixtures::kAppointmentStart, pstw::filetime(2024, 1, 2, 10));
}

void Hostile(pstw::PstBuilder& b) {
  auto& m = Top(b).addFolder("Inbox").addMessage();
  m.setString(0x0037, "hostile");
  pstw::fixtures::repeatedBlockAttachment(m, "big.bin", 1 << 20);
  pstw::fixtures::repeatedBlockBody(m, 1 << 20);
  pstw::fixtures::selfEmbeddingAttachments(m, 2);
}

// A message that holds itself twice, with attachments that together come
// close to the file's size: each copy of it is within the file, all of them
// together far beyond it.
void Copies(pstw::PstBuilder& b) {
  auto& m = Top(b).addFolder("Inbox").addMessage();
  m.setString(0x0037, "copies");
  m.attachFile("real.bin", pstw::fixtures::pattern(600 << 10, 4));
  pstw::fixtures::repeatedBlockAttachment(m, "repeated.bin", 500 << 10);
  pstw::fixtures::selfEmbeddingAttachments(m, 2);
}

// What the conversion reads beyond the scan: an RTF body, recipients of each
// type, named properties, attachment properties, an embedded contact.
void Converted(pstw::PstBuilder& b) {
  auto& inbox = Top(b).addFolder("Inbox");
  auto& m = inbox.addMessage();
  m.setString(0x0037, "rtf");
  m.setRtf("{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag64 <p>}Caf\\'e9{\\*\\htmltag72 </p>}\\par}");
  m.addRecipient("To", "to@example.com", 1);
  m.addRecipient("Cc", "cc@example.com", 2);
  m.addRecipient(std::nullopt, "bcc@example.com", 3);
  m.setString(pstw::Named{pstw::PSETID_Common, 0x8580}, "common");
  auto& a = m.attachFile("p.png", pstw::fixtures::png(2, 2, 3));
  a.setString(0x370E, "image/png");
  a.setString(0x3712, "p.png@01D5");
  auto& c = m.addAttachment().embedMessage("IPM.Contact");
  c.setString(0x3001, "Dan");
  c.setString(pstw::fixtures::kFileUnder, "Dan, D");
  auto& contact = Top(b).addFolder("Contacts").addMessage("IPM.Contact");
  contact.setString(0x3001, "Eve");
  contact.setString(pstw::fixtures::kFileUnder, "Eve");
  contact.setString(0x3A06, "Eve");
  contact.setString(0x3A11, "Example");
}

void Write(const std::filesystem::path& dir, const std::string& name, void (*fill)(pstw::PstBuilder&),
           pstw::Format format) {
  pstw::PstBuilder b;
  b.options().header.format = format;
  fill(b);
  b.write((dir / name).string());
}

void WriteBytes(const std::filesystem::path& dir, const std::string& name, std::string_view bytes) {
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

constexpr std::string_view kRtfs[] = {
    "{\\rtf1\\ansi {\\b Bold}\\par next}",
    "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset204 Times;}}"
    "{\\*\\htmltag2 \\par }{\\*\\htmltag50 <body>}\\htmlrtf {\\htmlrtf0 {\\*\\htmltag64 <p>}Caf\\'e9 "
    "{\\*\\htmltag84 &lt;}\\htmlrtf <\\htmlrtf0 b{\\f1 \\'c4\\'e0}\\htmlrtf \\par\\htmlrtf0 "
    "{\\*\\htmltag72 </p>}\\htmlrtf }\\htmlrtf0 {\\*\\mhtmltag84 <img src=\"cid:x\">}}",
    "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\\pard\\plain\\f0\\fs20 "
    "Hello \\{world\\}\\par Line two\\htmlrtf  hidden\\htmlrtf0 \\u8364?\\tab end}",
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}{\\*\\generator Writer;}\\f0\\fs22 {\\b Decisions}\\par "
    "{\\pict\\pngblip 89504e47}\\uc2\\u8216\\'91\\'91Ship\\u8217?? {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt y}}"
    "\\bin3 abc\\line\\ansicpg932{\\f2\\fcharset128 \\'82\\'a0}\\cpg936 \\'c4\\'e3}",
};

constexpr std::string_view kHtmls[] = {
    "<html><body><p>Caf\xC3\xA9 \xE2\x82\xAC</p></body></html>",
    "<p>\x82\xA0\x82\xA2 \x93\xFA\x96\x7B</p>",
    "<p>\x1B$B$3$s$K$A$O\x1B(B</p>",
    "<p>\xC4\xE3\xBA\xC3 \x81\x30\x81\x30</p>",
    "<p>\xD0\xEF\xF0\xE8\xE2\xE5\xF2 \xF9\xE9\xEC</p>",
};

void WriteTexts(const std::filesystem::path& dir) {
  // UTF-16LE: list, U+0000, working directory text, U+0000, content id.
  const std::u16string lists[] = {
      std::u16string(u"/tmp/w/Attachments\\a.png ;/tmp/w/Attachments\\~2\\a.png ;x.txt ;") + u'\0' + u"/tmp/w/" +
          u'\0' + u"a@01D5",
      std::u16string(u" -2147483649 ;") + u'\0' + u'\0' + u"image001.png@01D5.2",
  };
  int n = 0;
  for (const auto& text : lists) {
    std::string bytes;
    for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    WriteBytes(dir, "texts-" + std::to_string(++n), bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s DIR [pst|rtf|codepage|texts]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string kind = argc == 3 ? argv[2] : "pst";
  std::filesystem::create_directories(dir);
  if (kind == "rtf") {
    for (size_t i = 0; i < std::size(kRtfs); ++i) WriteBytes(dir, "rtf-" + std::to_string(i), kRtfs[i]);
    return 0;
  }
  if (kind == "codepage") {
    // The first byte picks the page by the fuzz target's table.
    const char pages[] = {0, 3, 26, 29, 8};  // UTF-8, 932, ISO-2022-JP, GB18030, 1251
    for (size_t i = 0; i < std::size(kHtmls); ++i)
      WriteBytes(dir, "html-" + std::to_string(i), std::string(1, pages[i]) + std::string(kHtmls[i]));
    return 0;
  }
  if (kind == "texts") {
    WriteTexts(dir);
    return 0;
  }
  if (kind != "pst") {
    std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], kind.c_str());
    return 2;
  }
  for (auto format : {pstw::Format::Unicode, pstw::Format::Ansi}) {
    const std::string prefix = format == pstw::Format::Ansi ? "ansi-" : "unicode-";
    Write(dir, prefix + "mail.pst", Mail, format);
    Write(dir, prefix + "contacts.pst", Contacts, format);
    Write(dir, prefix + "damaged.pst", pstw::fixtures::damaged, format);
  }
  Write(dir, "unicode-hostile.pst", Hostile, pstw::Format::Unicode);
  Write(dir, "unicode-sample.pst", pstw::fixtures::sample, pstw::Format::Unicode);
  Write(dir, "unicode-converted.pst", Converted, pstw::Format::Unicode);
  Write(dir, "unicode-copies.pst", Copies, pstw::Format::Unicode);
  Write(dir, "ansi-converted.pst", Converted, pstw::Format::Ansi);
  return 0;
}
