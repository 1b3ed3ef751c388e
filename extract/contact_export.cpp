#include "extract/contact_export.h"

#include "extract/email_export.h"
#include "extract/header_texts.h"
#include "extract/message_parts.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "platform/text.h"
#include "platform/work_dir.h"

namespace {

struct ContactField {
  Text ContactRecord::*field;
  uint32_t property;
};

// The properties of the contact record, in its field order. Home address and
// home street both hold 0x3A5D, mobile and second mobile phone 0x3A1C.
constexpr ContactField kContactFields[] = {
    {&ContactRecord::companyName, 0x3A16},       {&ContactRecord::generation, 0x3A05},
    {&ContactRecord::fileUnderName, 0x8005},     {&ContactRecord::title, 0x3A17},
    {&ContactRecord::customerId, 0x3A4A},        {&ContactRecord::mobilePhone, 0x3A1C},
    {&ContactRecord::hobbies, 0x3A43},           {&ContactRecord::homeAddress, 0x3A5D},
    {&ContactRecord::surname, 0x3A11},           {&ContactRecord::givenName, 0x3A06},
    {&ContactRecord::middleName, 0x3A44},        {&ContactRecord::homePhone, 0x3A09},
    {&ContactRecord::businessPhone, 0x3A08},     {&ContactRecord::businessFax, 0x3A24},
    {&ContactRecord::homeFax, 0x3A25},           {&ContactRecord::languages, 0x002F},
    {&ContactRecord::officeLocation, 0x3A19},    {&ContactRecord::pager, 0x3A21},
    {&ContactRecord::isdnNumber, 0x3A2D},        {&ContactRecord::assistantPhone, 0x3A2E},
    {&ContactRecord::assistantName, 0x3A30},     {&ContactRecord::profession, 0x3A46},
    {&ContactRecord::spouseName, 0x3A48},        {&ContactRecord::companyMainPhone, 0x3A57},
    {&ContactRecord::homeCity, 0x3A59},          {&ContactRecord::managerName, 0x3A4E},
    {&ContactRecord::nickname, 0x3A4F},          {&ContactRecord::personalHomePage, 0x3A50},
    {&ContactRecord::businessHomePage, 0x3A51},  {&ContactRecord::homeCountry, 0x3A5A},
    {&ContactRecord::homePostalCode, 0x3A5B},    {&ContactRecord::homeState, 0x3A5C},
    {&ContactRecord::homeStreet, 0x3A5D},        {&ContactRecord::otherCity, 0x3A5F},
    {&ContactRecord::otherCountry, 0x3A60},      {&ContactRecord::otherState, 0x3A62},
    {&ContactRecord::otherStreet, 0x3A63},       {&ContactRecord::otherPhone, 0x3A1F},
    {&ContactRecord::otherPostalCode, 0x3A61},   {&ContactRecord::callbackPhone, 0x3A02},
    {&ContactRecord::carPhone, 0x3A1E},          {&ContactRecord::department, 0x3A18},
    {&ContactRecord::account, 0x3A00},           {&ContactRecord::secondHomePhone, 0x3A2F},
    {&ContactRecord::secondMobilePhone, 0x3A1C}, {&ContactRecord::telex, 0x3A2C},
    {&ContactRecord::radioPhone, 0x3A1D},        {&ContactRecord::ttyTddPhone, 0x3A4B},
    {&ContactRecord::governmentId, 0x3A07},      {&ContactRecord::organizationalId, 0x3A10},
    {&ContactRecord::originalDisplayName, 0x3A13},
};

constexpr uint32_t kLocation = 0x8208;
constexpr uint32_t kStartTime = 0x820D;
constexpr uint32_t kEndTime = 0x820E;
constexpr uint32_t kRecurrencePattern = 0x8232;

std::u16string TimeOrEmpty(libpff_item_t* item, uint32_t type) {
  if (auto time = pff::ItemFiletime(item, 0, type)) return DateText(*time);
  return {};
}

// The text whole, or " " when it is absent or empty.
std::u16string TextOrBlank(libpff_item_t* item, uint32_t type) {
  auto value = pff::MessageUtf8(item, type);
  if (!value || value->empty()) return u" ";
  return platform::Utf8ToUtf16(*value);
}

}  // namespace

int export_handle_export_contact(export_handle_t* handle, libpff_item_t* item, int /*itemIndex*/,
                                 const std::u16string& exportPath, char /*exportFormat*/, log_handle_t* /*log*/,
                                 int32_t kindCode) {
  if (!handle || !item || exportPath.empty()) return -1;
  ContactRecord contact;
  for (const auto& f : kContactFields)
    if (auto value = pff::MessageUtf8(item, f.property)) contact.*f.field = platform::Utf8ToUtf16(*value);
  size_t bodySize = 0;
  std::string body;
  if (pff::BodySize(item, pff::Body::Plain, &bodySize) == 1 && bodySize > 0 &&
      pff::ReadBody(item, pff::Body::Plain, bodySize, &body) == 1)
    contact.body = platform::Utf8ToUtf16(body);
  contact.pstIdentifier = PstIdentifierOf(handle, item);
  if (handle->abortFlag.load() != 0) return -1;
  AppendContactRecord(FolderNameOf(exportPath), kindCode, std::move(contact), FolderPathOf(exportPath),
                      NextRecordNumber());
  return 1;
}

int export_handle_export_appointment(export_handle_t* handle, libpff_item_t* item, int /*itemIndex*/,
                                     const std::u16string& exportPath, char exportFormat, log_handle_t* log,
                                     int32_t kindCode) {
  if (!handle || !item || exportPath.empty()) return -1;
  const std::u16string startTime = TimeOrEmpty(item, kStartTime);
  const std::u16string endTime = TimeOrEmpty(item, kEndTime);
  const std::u16string location = TextOrBlank(item, kLocation);
  const std::u16string recurrence = TextOrBlank(item, kRecurrencePattern);
  MessageScratch own;  // the files are written; no record lists them
  if (export_handle_export_attachments(handle, item, platform::WorkDir::TempPathText(), exportFormat, log, own) != 1)
    return -1;
  if (handle->abortFlag.load() != 0) return -1;
  AppendAppointmentRecord(FolderNameOf(exportPath), kindCode, endTime, location, recurrence, startTime, u"None",
                          u"None", FolderPathOf(exportPath), NextRecordNumber());
  return 1;
}
