// The mailbox `make-pst sample` writes: what a user would see in a small
// real PST.
#include "fixtures.h"

namespace pstw::fixtures {
namespace {

ByteView view(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

struct Person {
  const char* name;
  const char* address;
};
const Person kMe{"Café Ünïcode", "cafe.unicode@example.org"};
const Person kPeople[] = {
    {"Margaret Hamilton", "m.hamilton@example.com"}, {"Grace Hopper", "grace.hopper@example.com"},
    {"José Álvarez", "jose.alvarez@example.es"},     {"Søren Kierkegaard", "soren@example.dk"},
    {"Zoë Müller", "zoe.mueller@example.de"},        {"Łukasz Żółć", "lukasz@example.pl"},
};

Message& mail(Folder& f, std::string_view subject, const Person& from, const Person& to, uint64_t when,
              bool read = true) {
  Message& m = f.addMessage("IPM.Note");
  m.setString(0x0037, subject);
  m.setString(0x0070, subject);
  m.setString(0x0C1A, from.name);
  m.setString(0x0C1F, from.address);
  m.setString(0x0042, from.name);
  m.setString(0x0E04, to.name);
  m.setTime(0x0039, when);
  m.setTime(0x0E06, when + 45 * 10000000ull);
  m.setTime(0x3007, when);
  m.setTime(0x3008, when + 60 * 10000000ull);
  m.setInt32(0x0E07, read ? 0x01 : 0x00);
  m.setInt32(0x0017, 1);
  m.setInt32(0x0026, 0);
  m.setInt32(0x0036, 0);
  m.setInt32(0x3FDE, 65001);
  m.setInt32(0x0E08, static_cast<int32_t>(1800 + 97 * subject.size()));  // as a store would give it
  m.addRecipient(to.name, to.address, 1);
  return m;
}

void contact(Folder& f, const char* given, const char* surname, const char* company, const char* email,
             const char* phone, const char* city) {
  Message& c = f.addMessage("IPM.Contact");
  const std::string full = std::string(given) + " " + surname;
  c.setString(0x0037, full);
  c.setString(0x3001, full);
  c.setString(0x3A06, given);
  c.setString(0x3A11, surname);
  c.setString(0x3A16, company);
  c.setString(0x3A17, "Engineer");
  c.setString(0x3A18, "Research");
  c.setString(0x3A08, phone);
  c.setString(0x3A1C, "+41 79 555 01 23");
  c.setString(0x3A09, "+41 44 555 98 76");
  c.setString(0x3A29, "Bahnhofstrasse 1");
  c.setString(0x3A27, city);
  c.setString(0x3A26, "Switzerland");
  c.setString(0x3A2A, "8001");
  c.setString(0x3A45, "Dr.");
  c.setString(0x3A4F, given);
  c.setString(0x3A51, "https://example.com/~" + std::string(given));
  c.setString(0x3A5D, "Hauptstrasse 5");
  c.setString(0x3A59, city);
  c.setString(0x3A5A, "Switzerland");
  c.setString(0x3A5B, "8002");
  c.setString(kFileUnder, std::string(surname) + ", " + given);
  c.setString(Named{PSETID_Address, 0x8083}, email);  // PidLidEmail1EmailAddress
  c.setString(Named{PSETID_Address, 0x8080}, full);   // PidLidEmail1DisplayName
  c.setBody("Met at the Zürich conference; prefers e-mail.");
}

void appointment(Folder& f, std::string_view subject, std::string_view location, uint64_t start, int minutes,
                 std::string_view recurrence = {}) {
  Message& a = f.addMessage("IPM.Appointment");
  a.setString(0x0037, subject);
  a.setTime(kAppointmentStart, start);
  a.setTime(kAppointmentEnd, start + uint64_t(minutes) * 60 * 10000000ull);
  a.setString(kLocation, location);
  if (!recurrence.empty()) a.setString(kRecurrencePattern, recurrence);
  a.setBody("Agenda to follow.");
}

}  // namespace

void sample(PstBuilder& b) {
  b.store().setString(0x3001, "Personal Folders");
  Folder& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);

  Folder& inbox = top.addFolder("Inbox");
  inbox.props().setString(0x3613, "IPF.Note");
  Message& welcome = mail(inbox, "Welcome to the team!", kPeople[0], kMe, filetime(2024, 3, 4, 8, 15));
  welcome.setBody("Hi Café,\r\n\r\nwelcome aboard! Your desk is on the 3rd floor.\r\n\r\nMargaret");
  welcome.setHtml(
      "<html><body><p>Hi Café,</p><p>welcome <b>aboard</b>! Your desk is on the 3rd floor.</p>"
      "<p>Margaret</p></body></html>");
  Message& minutes = mail(inbox, "Minutes: architecture review", kPeople[1], kMe, filetime(2024, 3, 6, 16, 40));
  minutes.setRtf(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\f0\\fs22 {\\b Decisions}\\par "
      "1. Keep the storage layer.\\par 2. Ship in May.\\par}");
  minutes.setBody("Decisions\r\n1. Keep the storage layer.\r\n2. Ship in May.");
  minutes.attachFile("minutes.txt", view("Architecture review\n- storage layer stays\n- ship in May\n"));
  Message& chart = mail(inbox, "Sales chart Q1 📈", kPeople[2], kMe, filetime(2024, 4, 2, 11, 5), false);
  chart.setHtml("<html><body><p>Here is the chart.</p><img src=\"cid:chart\"></body></html>");
  chart.setBody("Here is the chart.");
  Attachment& png = chart.attachFile("chart.png", fixtures::png(48, 32, 1));
  png.setString(0x370E, "image/png");
  png.setString(0x3712, "chart");
  Message& fwd = mail(inbox, "Fwd: Travel booking", kPeople[3], kMe, filetime(2024, 4, 8, 9, 0));
  fwd.setBody("See the booking below.");
  Attachment& inner = fwd.addAttachment();
  inner.setString(0x3001, "Your travel booking");
  Message& booking = inner.embedMessage("IPM.Note");
  booking.setString(0x0037, "Your travel booking");
  booking.setString(0x0C1A, "Travel Desk");
  booking.setString(0x0C1F, "travel@example.com");
  booking.setTime(0x0039, filetime(2024, 4, 7, 18, 30));
  booking.setInt32(0x0E07, 0x01);
  booking.setBody("Flight LX 318, Zürich → London, 14 May 2024, seat 12A.");
  booking.addRecipient(kPeople[3].name, kPeople[3].address);

  Folder& projects = inbox.addFolder("Projects");
  Folder& apollo = projects.addFolder("Apollo");
  Folder& launch = apollo.addFolder("Launch – Phase 2");
  mail(projects, "Project list for 2024", kPeople[0], kMe, filetime(2024, 1, 10, 10)).setBody("Apollo, Gemini.");
  mail(apollo, "Apollo status", kPeople[4], kMe, filetime(2024, 2, 12, 14)).setBody("All green.");
  Message& go = mail(launch, "Go/no-go checklist", kPeople[5], kMe, filetime(2024, 5, 2, 7, 45), false);
  go.setBody("Please tick each item before Friday.");
  go.attachFile("checklist.txt", view("[ ] fuel\n[ ] weather\n[ ] crew\n"));

  Folder& sent = top.addFolder("Sent Items");
  mail(sent, "Re: Welcome to the team!", kMe, kPeople[0], filetime(2024, 3, 4, 9, 2))
      .setBody("Thank you, Margaret — glad to be here!");
  mail(sent, "Réunion de lundi", kMe, kPeople[2], filetime(2024, 4, 12, 17, 20))
      .setHtml("<html><body><p>Bonjour José, on se voit lundi à 10h ?</p></body></html>");

  Folder& drafts = top.addFolder("Drafts");
  Message& draft = drafts.addMessage("IPM.Note");
  draft.setString(0x0037, "Ideas for the offsite");
  draft.setInt32(0x0E07, 0x08);  // unsent
  draft.setBody("- hiking\r\n- cooking class");

  Folder& deleted = top.addFolder("Deleted Items");
  b.setWastebasket(deleted);
  mail(deleted, "Newsletter: spring offers", {"Shop", "news@shop.example"}, kMe, filetime(2024, 3, 20, 6))
      .setHtml("<html><body><h1>Spring offers</h1></body></html>");

  Folder& contacts = top.addFolder("Contacts");
  contacts.props().setString(0x3613, "IPF.Contact");
  contact(contacts, "Margaret", "Hamilton", "Apollo Software", "m.hamilton@example.com", "+1 617 555 0101", "Boston");
  contact(contacts, "José", "Álvarez", "Ventas Ibéricas S.L.", "jose.alvarez@example.es", "+34 91 555 0102", "Madrid");
  contact(contacts, "Søren", "Kierkegaard", "Københavns Forlag", "soren@example.dk", "+45 33 55 01 03", "København");

  Folder& calendar = top.addFolder("Calendar");
  calendar.props().setString(0x3613, "IPF.Appointment");
  appointment(calendar, "Team stand-up", "Room Ada", filetime(2024, 5, 6, 7, 30), 15, "every weekday");
  appointment(calendar, "Architecture review", "Room Grace – 3rd floor", filetime(2024, 5, 8, 13), 90);
  appointment(calendar, "Dentist", "Zahnarztpraxis Müller, Zürich", filetime(2024, 5, 10, 15), 45);
}

}  // namespace pstw::fixtures
