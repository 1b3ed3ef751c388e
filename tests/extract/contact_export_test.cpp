#include "extract/contact_export.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/extract/scan_fixture.h"

namespace fs = std::filesystem;
using testsupport::B;
using testsupport::FakeScanWindow;
using testsupport::U16;
using testsupport::U8;

namespace {

class ContactExportTest : public testsupport::ScanTest {};

struct Field {
  Text ContactRecord::*field;  // null: the body
  uint32_t property;           // 0: never filled
};

// Every text field of the contact record with where it comes from.
const Field kFields[] = {
    {&ContactRecord::companyName, 0x3A16},     {&ContactRecord::generation, 0x3A05},
    {&ContactRecord::fileUnderName, 0x8005},   {&ContactRecord::postalAddress, 0},
    {&ContactRecord::title, 0x3A17},           {&ContactRecord::fullName, 0},
    {&ContactRecord::customerId, 0x3A4A},      {&ContactRecord::mobilePhone, 0x3A1C},
    {&ContactRecord::hobbies, 0x3A43},         {&ContactRecord::homeAddress, 0x3A5D},
    {&ContactRecord::surname, 0x3A11},         {&ContactRecord::givenName, 0x3A06},
    {&ContactRecord::middleName, 0x3A44},      {&ContactRecord::homePhone, 0x3A09},
    {&ContactRecord::businessPhone, 0x3A08},   {&ContactRecord::businessFax, 0x3A24},
    {&ContactRecord::homeFax, 0x3A25},         {&ContactRecord::languages, 0x002F},
    {&ContactRecord::officeLocation, 0x3A19},  {&ContactRecord::pager, 0x3A21},
    {&ContactRecord::isdnNumber, 0x3A2D},      {&ContactRecord::assistantPhone, 0x3A2E},
    {&ContactRecord::assistantName, 0x3A30},   {&ContactRecord::profession, 0x3A46},
    {&ContactRecord::spouseName, 0x3A48},      {&ContactRecord::companyMainPhone, 0x3A57},
    {&ContactRecord::homeCity, 0x3A59},        {&ContactRecord::managerName, 0x3A4E},
    {&ContactRecord::nickname, 0x3A4F},        {&ContactRecord::personalHomePage, 0x3A50},
    {&ContactRecord::businessHomePage, 0x3A51}, {&ContactRecord::homeCountry, 0x3A5A},
    {&ContactRecord::homePostalCode, 0x3A5B},  {&ContactRecord::homeState, 0x3A5C},
    {&ContactRecord::homeStreet, 0x3A5D},      {&ContactRecord::otherCity, 0x3A5F},
    {&ContactRecord::otherCountry, 0x3A60},    {&ContactRecord::otherState, 0x3A62},
    {&ContactRecord::otherStreet, 0x3A63},     {&ContactRecord::otherPhone, 0x3A1F},
    {&ContactRecord::spareText, 0},            {&ContactRecord::otherPostalCode, 0x3A61},
    {&ContactRecord::callbackPhone, 0x3A02},   {&ContactRecord::businessCity, 0},
    {&ContactRecord::businessCountry, 0},      {&ContactRecord::businessState, 0},
    {&ContactRecord::businessStreet, 0},       {&ContactRecord::businessPostalCode, 0},
    {&ContactRecord::businessAddress, 0},      {&ContactRecord::carPhone, 0x3A1E},
    {&ContactRecord::department, 0x3A18},      {&ContactRecord::account, 0x3A00},
    {&ContactRecord::secondHomePhone, 0x3A2F}, {&ContactRecord::secondMobilePhone, 0x3A1C},
    {&ContactRecord::telex, 0x3A2C},           {&ContactRecord::radioPhone, 0x3A1D},
    {&ContactRecord::secondBusinessPhone, 0},  {&ContactRecord::ttyTddPhone, 0x3A4B},
    {&ContactRecord::governmentId, 0x3A07},    {&ContactRecord::organizationalId, 0x3A10},
    {&ContactRecord::freeBusyAddress, 0},      {&ContactRecord::originalDisplayName, 0x3A13},
    {nullptr, 0x1000},
};

Text ValueIn(const ContactRecord& r, const Field& f) { return f.field ? r.*f.field : BodyText(r.body); }

std::string ValueOf(uint32_t property) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "value %04X \xc3\xa9", property);
  return buffer;
}

}  // namespace

TEST_P(ContactExportTest, EveryPropertyGoesToItsFields) {
  pstw::PstBuilder pst;
  auto& contact = Top(pst).addFolder("Contacts").addMessage("IPM.Contact");
  for (const auto& f : kFields) {
    if (f.property == 0x8005)
      contact.setString(pstw::Named{pstw::PSETID_Address, 0x8005}, ValueOf(f.property));
    else if (f.property != 0)
      contact.setString(static_cast<uint16_t>(f.property), ValueOf(f.property));
  }
  contact.setString(0x3001, "Display");
  contact.setString(0x3A45, "Dr.");  // not in the record
  FakeScanWindow window;
  const int32_t before = g_recordNumber.load();
  ASSERT_TRUE(Scan(pst, window));
  ASSERT_EQ(g_contactRecords.Count(), 1u);
  const ContactRecord& r = *g_contactRecords.Head();
  for (const auto& f : kFields) {
    if (f.property == 0)
      EXPECT_FALSE(ValueIn(r, f)) << "never filled, beside property-filled fields";
    else
      EXPECT_EQ(ValueIn(r, f), U16(ValueOf(f.property))) << std::hex << f.property;
  }
  EXPECT_EQ(r.kindCode, 7);
  EXPECT_EQ(*r.folderName, u"Contacts");
  EXPECT_EQ(*r.folderPath, u"\\Top-of-Personal-Folders\\Contacts");
  EXPECT_EQ(r.recordNumber, before + 1);
  EXPECT_TRUE(window.Rows().empty());
}

TEST_P(ContactExportTest, AContactWithOnlyDisplayNameAndAddressIsAllAbsent) {
  pstw::PstBuilder pst;
  auto& contact = Top(pst).addFolder("Contacts").addMessage("IPM.Contact");
  contact.setString(0x3001, "Ann");
  contact.setString(0x3003, "ann@example.com");
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  ASSERT_EQ(g_contactRecords.Count(), 1u);
  const ContactRecord& r = *g_contactRecords.Head();
  for (const auto& f : kFields) EXPECT_FALSE(ValueIn(r, f)) << std::hex << f.property;
  EXPECT_TRUE(r.folderName && r.folderPath);
}

TEST_P(ContactExportTest, AppointmentValues) {
  const pstw::Named start{pstw::PSETID_Appointment, 0x820D};
  const pstw::Named end{pstw::PSETID_Appointment, 0x820E};
  const pstw::Named location{pstw::PSETID_Appointment, 0x8208};
  const pstw::Named recurrence{pstw::PSETID_Appointment, 0x8232};
  const std::string longLocation(600, 'l');
  const std::string longRecurrence(300, 'r');
  pstw::PstBuilder pst;
  auto& calendar = Top(pst).addFolder("Calendar");
  auto& full = calendar.addMessage("IPM.Appointment");
  full.setTime(start, pstw::filetime(2010, 1, 5, 14, 3, 11));
  full.setTime(end, pstw::filetime(2010, 1, 5, 15, 0, 0));
  full.setString(location, "Room 1");
  full.setString(recurrence, "every Monday");
  auto& bare = calendar.addMessage("IPM.Appointment");
  (void)bare;
  auto& empty = calendar.addMessage("IPM.Appointment");
  empty.setString(location, "");
  empty.setString(recurrence, "");
  auto& large = calendar.addMessage("IPM.Appointment");
  large.setString(location, longLocation);
  large.setString(recurrence, longRecurrence);
  large.attachFile("agenda.txt", B("agenda"));
  FakeScanWindow window;
  ASSERT_TRUE(Scan(pst, window));
  const auto records = All(g_appointmentRecords);
  ASSERT_EQ(records.size(), 4u);
  const AppointmentRecord& f = *records[0];
  EXPECT_EQ(*f.startTime, u"Jan 05, 2010 14:03:11");
  EXPECT_EQ(*f.endTime, u"Jan 05, 2010 15:00:00");
  EXPECT_EQ(*f.location, u"Room 1");
  EXPECT_EQ(*f.recurrenceText, u"every Monday");
  EXPECT_EQ(*f.firstPlaceholder, u"None");
  EXPECT_EQ(*f.subjectPlaceholder, u"None");
  EXPECT_EQ(f.kindCode, 2);
  EXPECT_EQ(*f.folderName, u"Calendar");
  for (const auto* r : {records[1], records[2]}) {
    EXPECT_EQ(*r->location, u" ");
    EXPECT_EQ(*r->recurrenceText, u" ");
    EXPECT_EQ(*r->startTime, u"");
    EXPECT_EQ(*r->endTime, u"");
  }
  EXPECT_EQ(*records[3]->location, U16(longLocation)) << "kept whole";
  EXPECT_EQ(*records[3]->recurrenceText, U16(longRecurrence));
  EXPECT_TRUE(window.Rows().empty());
  EXPECT_TRUE(g_mailRecords.Empty());
  std::ifstream in(AttachmentDir() / "agenda.txt");
  std::string agenda;
  in >> agenda;
  EXPECT_EQ(agenda, "agenda") << "the appointment's attachments are written, though no record lists them";
}

INSTANTIATE_SCAN_SUITE(ContactExportTest);
