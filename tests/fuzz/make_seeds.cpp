// Writes the fuzzer's seed PSTs into the directory given: small files of
// each kind the scan treats differently, the hostile fixtures among them.
#include <cstdio>
#include <filesystem>
#include <string>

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

void Write(const std::filesystem::path& dir, const std::string& name, void (*fill)(pstw::PstBuilder&),
           pstw::Format format) {
  pstw::PstBuilder b;
  b.options().header.format = format;
  fill(b);
  b.write((dir / name).string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  for (auto format : {pstw::Format::Unicode, pstw::Format::Ansi}) {
    const std::string kind = format == pstw::Format::Ansi ? "ansi-" : "unicode-";
    Write(dir, kind + "mail.pst", Mail, format);
    Write(dir, kind + "contacts.pst", Contacts, format);
    Write(dir, kind + "damaged.pst", pstw::fixtures::damaged, format);
  }
  Write(dir, "unicode-hostile.pst", Hostile, pstw::Format::Unicode);
  Write(dir, "unicode-sample.pst", pstw::fixtures::sample, pstw::Format::Unicode);
  return 0;
}
