#include "fixtures.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "crc32.h"

namespace pstw::fixtures {
namespace {

ByteView view(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

uint32_t nextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void fillEmail(Message& m, std::string_view subject, std::string_view sender, std::string_view address, uint64_t when) {
  m.setString(0x0037, subject);
  m.setString(0x0070, subject);
  m.setString(0x0C1A, sender);
  m.setString(0x0C1F, address);
  m.setString(0x0042, sender);
  m.setTime(0x0039, when);
  m.setTime(0x0E06, when + 600000000ull);
  m.setTime(0x3007, when);
  m.setTime(0x3008, when + 1200000000ull);
  m.setInt32(0x0E07, 0x01);  // read
  m.setInt32(0x0017, 1);
  m.setInt32(0x0026, 0);
  m.setInt32(0x0036, 0);
  m.setInt32(0x3FDE, 65001);
}

// An e-mail inside an e-mail inside an e-mail.
void addEmbeddedChain(Message& outer) {
  Attachment& a1 = outer.addAttachment();
  a1.setString(0x3001, "Forwarded: level 1");
  Message& m1 = a1.embedMessage("IPM.Note");
  fillEmail(m1, "Level 1 message", "Level One", "one@example.com", filetime(2023, 3, 1, 8));
  m1.setBody("Body of the first embedded message.");
  m1.addRecipient("Inner Recipient", "inner@example.com");
  Attachment& a2 = m1.addAttachment();
  a2.setString(0x3001, "Forwarded: level 2");
  Message& m2 = a2.embedMessage("IPM.Note");
  fillEmail(m2, "Level 2 message", "Level Two", "two@example.com", filetime(2023, 2, 1, 8));
  m2.setBody("Body of the second embedded message.");
  m2.attachFile("deepest.txt", view("file inside the innermost message"));
}

void everythingMail(Folder& inbox) {
  // A complete e-mail: every header property, three bodies, all recipient
  // and attachment kinds.
  Message& m = inbox.addMessage("IPM.Note");
  fillEmail(m, "Quarterly report – résumé ✓", "Zoë Müller", "zoe.mueller@example.com", filetime(2024, 1, 15, 9, 30));
  m.setInt32(0x0E08, 123456);
  m.setInt32(0x0E07, 0x13);
  m.setInt32(0x0026, -1);  // non-urgent
  m.setInt32(0x0036, 3);   // confidential
  m.setInt32(0x0017, 2);   // high
  m.setBool(0x0E1F, true);
  m.setBinary(0x0071, view(std::string("\x01\x02\x00\xFF\xFE", 5)));
  m.setBody("Hello Team,\r\nplease find the report attached.\r\n– Zoë");
  m.setHtml("<html><body><p>Hello <b>Team</b>, r&eacute;sum&eacute; attached.</p></body></html>");
  m.setRtf("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}\\f0\\fs20 Hello Team\\par}");
  m.addRecipient("Ann Archer", "ann@example.com", 1);
  m.addRecipient(std::nullopt, "noname@example.com", 2);  // no display name
  Recipient& bcc = m.addRecipient();
  bcc.setString(0x5FF6, "Only Recipient-Display-Name");
  bcc.setString(0x3003, "bcc@example.com");
  bcc.setInt32(0x0C15, 3);
  m.attachFile("report-2024-Q1 (final).txt", view("Revenue: 12\nCosts: 7\n"));
  Attachment& shortOnly = m.attachFile(std::nullopt, view("short name only"));
  shortOnly.setString(0x3704, "SHORT~1.TXT");
  m.attachFile(std::nullopt, view("no name at all"));
  m.attachFile("same.txt", view("first same-named attachment"));
  m.attachFile("same.txt", view("second same-named attachment"));
  Attachment& byRef = m.addAttachment();
  byRef.setInt32(0x3705, 2);  // afByReference
  byRef.setString(0x3707, "linked.docx");
  byRef.setString(0x3708, "\\\\server\\share\\linked.docx");
  Attachment& byRefOnly = m.addAttachment();
  byRefOnly.setInt32(0x3705, 4);  // afByReferenceOnly
  byRefOnly.setString(0x3707, "reference-only.xlsx");
  byRefOnly.setString(0x3708, "C:\\Docs\\reference-only.xlsx");
  m.attachFile("big.bin", pattern(3 * 1024 * 1024 + 17, 7));
  addEmbeddedChain(m);

  Message& smime = inbox.addMessage("IPM.Note.SMIME");
  fillEmail(smime, "Signed and encrypted", "Sec Ure", "secure@example.com", filetime(2024, 2, 2, 10));
  Attachment& p7m = smime.attachFile("smime.p7m", pattern(2000, 3));
  p7m.setString(0x370E, "application/pkcs7-mime");

  // Plain bodies either side of 65,000 bytes and far larger.
  for (size_t size : {size_t(64999), size_t(65000), size_t(1024 * 1024)}) {
    Message& big = inbox.addMessage("IPM.Note");
    fillEmail(big, "Body of " + std::to_string(size) + " characters", "Big Sender", "big@example.com",
              filetime(2024, 3, 1, 12));
    big.setBody(text(size, uint32_t(size)));
  }
  Message& htmlString = inbox.addMessage("IPM.Note");
  fillEmail(htmlString, "HTML body as a string", "Html Writer", "html@example.com", filetime(2024, 3, 2));
  htmlString.setString(0x1013, "<p>HTML stored as PT_UNICODE – ünïcode</p>");
  Message& rtfOnly = inbox.addMessage("IPM.Note");
  fillEmail(rtfOnly, "RTF only", "Rtf Writer", "rtf@example.com", filetime(2024, 3, 3));
  rtfOnly.setRtf(text(20000, 5));                // longer than one LZFu window
  Message& bare = inbox.addMessage("IPM.Note");  // nothing but the class
  (void)bare;
  Message& times = inbox.addMessage("IPM.Note");
  times.setString(0x0037, "Extreme times");
  times.setTime(0x0039, 0);
  times.setTime(0x0E06, 0xFFFFFFFFFFFFFFFFull);
  times.setTime(0x3007, 0x7FFFFFFFFFFFFFFFull);
  times.setInt32(0x0E08, -5);
  times.setInt32(0x3FDE, -1);
  times.setBool(0x0E1F, false);
  Message& many = inbox.addMessage("IPM.Note");
  fillEmail(many, "Forty attachments", "Many Files", "many@example.com", filetime(2024, 4, 4));
  for (int i = 0; i < 40; ++i)
    many.attachFile("file-" + std::to_string(i % 20) + ".dat", pattern(size_t(100 + i * 37), uint32_t(i)));
  Message& manyRecipients = inbox.addMessage("IPM.Note");
  fillEmail(manyRecipients, "Two hundred recipients", "List Owner", "owner@example.com", filetime(2024, 4, 5));
  for (int i = 0; i < 200; ++i)
    manyRecipients.addRecipient("Member " + std::to_string(i), "member" + std::to_string(i) + "@example.com",
                                1 + i % 3);
  Message& fai = inbox.addAssociatedMessage("IPM.Configuration.Settings");
  fai.setString(0x0037, "hidden settings");
}

void everythingOther(Folder& top) {
  Folder& contacts = top.addFolder("Contacts");
  contacts.props().setString(0x3613, "IPF.Contact");
  for (int c = 0; c < 2; ++c) {
    Message& m = contacts.addMessage("IPM.Contact");
    for (uint16_t id : kContactStringIds) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%04X-%d-ü", id, c);
      m.setString(id, buf);
    }
    m.setString(0x3001, c ? "Jörg Øster" : "Jane Doe");
    m.setString(0x0037, c ? "Jörg Øster" : "Jane Doe");
    m.setString(kFileUnder, c ? "Øster, Jörg" : "Doe, Jane");
    m.setBody("Met at the conference.");
  }
  Message& sparse = contacts.addMessage("IPM.Contact");
  sparse.setString(0x3001, "Only A Name");

  Folder& calendar = top.addFolder("Calendar");
  calendar.props().setString(0x3613, "IPF.Appointment");
  Message& a = calendar.addMessage("IPM.Appointment");
  a.setString(0x0037, "Planning meeting");
  a.setTime(kAppointmentStart, filetime(2024, 6, 3, 14));
  a.setTime(kAppointmentEnd, filetime(2024, 6, 3, 15, 30));
  a.setString(kLocation, "Room 4.01 – Zürich");
  a.setString(kRecurrencePattern, "every Monday from 03.06.2024 until 30.09.2024");
  a.setBody("Agenda: budget.");
  Message& allDay = calendar.addMessage("IPM.Appointment");
  allDay.setString(0x0037, "No location, no recurrence");
  allDay.setTime(kAppointmentStart, 0);
  allDay.setTime(kAppointmentEnd, 0xFFFFFFFFFFFFFFFFull);

  Folder& tasks = top.addFolder("Tasks");
  tasks.addMessage("IPM.Task").setString(0x0037, "File the taxes");
  Folder& notes = top.addFolder("Notes");
  notes.addMessage("IPM.StickyNote").setString(0x0037, "Buy milk");
}

// A short read e-mail.
void note(Folder& f, std::string_view subject) {
  Message& m = f.addMessage("IPM.Note");
  m.setString(0x0037, subject);
  m.setInt32(0x0E07, 0x01);
  m.setTime(0x0E06, filetime(2024, 5, 5, 5, 5));
}

void everythingFolders(Folder& top) {
  note(top.addFolder("Sp/ec:ia?l*Ch\\ar\"s<>|"), "In special folder");
  note(top.addFolder("Café Ünïcode Ωμέγα 日本語"), "Grüße 👋");
  Folder& unnamed = top.addUnnamedFolder();
  note(unnamed, "In a folder without a name");
  unnamed.addFolder("Child of unnamed");
  note(top.addFolder(""), "In a folder with an empty name");
  note(top.addFolder("Twin"), "First twin");
  note(top.addFolder("Twin"), "Second twin");
  Folder* deep = &top.addFolder("Deep");
  for (int level = 1; level <= 32; ++level) deep = &deep->addFolder("Level " + std::to_string(level));
  note(*deep, "At the bottom");
  Folder& wide = top.addFolder("Wide");
  for (int i = 0; i < 1000; ++i) wide.addFolder("Sub " + std::to_string(i));
}

}  // namespace

std::string text(size_t size, uint32_t seed) {
  static const char* words[] = {"lorem",   "ipsum",  "dolor",    "sit",  "amet",   "report", "meeting", "budget",
                                "project", "review", "deadline", "team", "update", "please", "thanks",  "regards"};
  uint32_t state = seed * 2654435761u + 1;
  std::string s;
  s.reserve(size + 16);
  size_t line = 0;
  while (s.size() < size) {
    const char* w = words[nextRandom(state) % 16];
    s += w;
    line += std::char_traits<char>::length(w) + 1;
    if (line > 70) {
      s += "\r\n";
      line = 0;
    } else {
      s += ' ';
    }
  }
  s.resize(size);
  return s;
}

Bytes pattern(size_t size, uint32_t seed) {
  uint32_t state = seed * 2246822519u + 7;
  Bytes b(size);
  for (auto& x : b) x = uint8_t(nextRandom(state));
  return b;
}

Bytes png(int width, int height, uint32_t seed) {
  auto be32 = [](Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
  };
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    be32(out, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    be32(out, ~crc32(typed.data(), typed.size(), 0xFFFFFFFFu));  // zlib-style CRC
  };
  Bytes ihdr;
  be32(ihdr, uint32_t(width));
  be32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk("IHDR", ihdr);
  Bytes raw;
  uint32_t state = seed + 1;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      raw.push_back(uint8_t(x * 255 / std::max(1, width - 1)));
      raw.push_back(uint8_t(y * 255 / std::max(1, height - 1)));
      raw.push_back(uint8_t(nextRandom(state) & 0x3F));
    }
  }
  Bytes z = {0x78, 0x01};
  for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - off);
    z.push_back(off + n >= raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(off), raw.begin() + long(off + n));
    if (raw.empty()) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

void everything(PstBuilder& b) {
  b.store().setString(0x3001, "Fixture Store");
  Message& inRoot = b.root().addMessage("IPM.Note");
  inRoot.setString(0x0037, "Directly under the root folder");
  inRoot.setBody("root item");
  Folder& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  Folder& inbox = top.addFolder("Inbox");
  inbox.props().setString(0x3613, "IPF.Note");
  everythingMail(inbox);
  everythingOther(top);
  everythingFolders(top);
  Folder& deleted = top.addFolder("Deleted Items");
  b.setWastebasket(deleted);
}

void damaged(PstBuilder& b) {
  Folder& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  Folder& inbox = top.addFolder("Inbox");
  inbox.addMessage("IPM.Note").setString(0x0037, "Survivor");
  inbox.addDanglingMessageRow("Ghost message");
  top.addDanglingSubfolderRow("Ghost folder");
  Folder& other = top.addFolder("Other");
  Folder& stray = top.addFolder("Stray");
  stray.setParentLink(other);
  stray.addMessage("IPM.Note").setString(0x0037, "In the stray folder");
}

namespace {

uint64_t wholeBlocks(uint64_t bytes) { return (bytes + kMaxBlockData - 1) / kMaxBlockData; }

}  // namespace

void repeatedBlockAttachment(Message& m, std::string_view name, uint64_t declaredBytes) {
  Attachment& a = m.addAttachment();
  a.setInt32(0x3705, 1);  // afByValue
  a.setString(0x3707, name);
  const uint64_t blocks = wholeBlocks(declaredBytes);
  a.setInt32(0x0E20, int32_t(std::min<uint64_t>(blocks * kMaxBlockData, INT32_MAX)));
  a.setRepeated(0x3701, PT_BINARY, pattern(kMaxBlockData, 7), blocks);
}

void repeatedBlockBody(Message& m, uint64_t declaredBytes) {
  Bytes block = utf16le(text(kMaxBlockData / 2, 11));
  m.setRepeated(0x1000, PT_UNICODE, std::move(block), wholeBlocks(declaredBytes));
}

void selfEmbeddingAttachments(Message& m, int count) {
  for (int i = 0; i < count; ++i) {
    Attachment& a = m.addAttachment();
    a.setString(0x3001, "loop " + std::to_string(i + 1));
    a.embedHolder();
  }
}

}  // namespace pstw::fixtures
