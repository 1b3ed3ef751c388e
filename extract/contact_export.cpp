#include "extract/contact_export.h"

#include "extract/email_export.h"
#include "extract/header_texts.h"
#include "extract/message_parts.h"
#include "extract/path_rules.h"
#include "extract/pff_values.h"
#include "platform/mapi_tags.h"
#include "platform/text.h"
#include "platform/work_dir.h"

namespace {

struct ContactField {
  Text ContactRecord::*field;
  uint16_t property;
};

// The properties of the contact record, in its field order. Home address and
// home street both hold 0x3A5D, mobile and second mobile phone 0x3A1C.
constexpr ContactField kContactFields[] = {
    {&ContactRecord::companyName, mapi::kCompanyName},
    {&ContactRecord::generation, mapi::kGeneration},
    {&ContactRecord::fileUnderName, mapi::kNamedFileUnder},
    {&ContactRecord::title, mapi::kTitle},
    {&ContactRecord::customerId, mapi::kCustomerId},
    {&ContactRecord::mobilePhone, mapi::kMobileTelephoneNumber},
    {&ContactRecord::hobbies, mapi::kHobbies},
    {&ContactRecord::homeAddress, mapi::kHomeAddressStreet},
    {&ContactRecord::surname, mapi::kSurname},
    {&ContactRecord::givenName, mapi::kGivenName},
    {&ContactRecord::middleName, mapi::kMiddleName},
    {&ContactRecord::homePhone, mapi::kHomeTelephoneNumber},
    {&ContactRecord::businessPhone, mapi::kBusinessTelephoneNumber},
    {&ContactRecord::businessFax, mapi::kBusinessFaxNumber},
    {&ContactRecord::homeFax, mapi::kHomeFaxNumber},
    {&ContactRecord::languages, mapi::kLanguages},
    {&ContactRecord::officeLocation, mapi::kOfficeLocation},
    {&ContactRecord::pager, mapi::kPagerTelephoneNumber},
    {&ContactRecord::isdnNumber, mapi::kIsdnNumber},
    {&ContactRecord::assistantPhone, mapi::kAssistantTelephoneNumber},
    {&ContactRecord::assistantName, mapi::kAssistant},
    {&ContactRecord::profession, mapi::kProfession},
    {&ContactRecord::spouseName, mapi::kSpouseName},
    {&ContactRecord::companyMainPhone, mapi::kCompanyMainTelephoneNumber},
    {&ContactRecord::homeCity, mapi::kHomeAddressCity},
    {&ContactRecord::managerName, mapi::kManagerName},
    {&ContactRecord::nickname, mapi::kNickname},
    {&ContactRecord::personalHomePage, mapi::kPersonalHomePage},
    {&ContactRecord::businessHomePage, mapi::kBusinessHomePage},
    {&ContactRecord::homeCountry, mapi::kHomeAddressCountry},
    {&ContactRecord::homePostalCode, mapi::kHomeAddressPostalCode},
    {&ContactRecord::homeState, mapi::kHomeAddressStateOrProvince},
    {&ContactRecord::homeStreet, mapi::kHomeAddressStreet},
    {&ContactRecord::otherCity, mapi::kOtherAddressCity},
    {&ContactRecord::otherCountry, mapi::kOtherAddressCountry},
    {&ContactRecord::otherState, mapi::kOtherAddressStateOrProvince},
    {&ContactRecord::otherStreet, mapi::kOtherAddressStreet},
    {&ContactRecord::otherPhone, mapi::kOtherTelephoneNumber},
    {&ContactRecord::otherPostalCode, mapi::kOtherAddressPostalCode},
    {&ContactRecord::callbackPhone, mapi::kCallbackTelephoneNumber},
    {&ContactRecord::carPhone, mapi::kCarTelephoneNumber},
    {&ContactRecord::department, mapi::kDepartmentName},
    {&ContactRecord::account, mapi::kAccount},
    {&ContactRecord::secondHomePhone, mapi::kHome2TelephoneNumber},
    {&ContactRecord::secondMobilePhone, mapi::kMobileTelephoneNumber},
    {&ContactRecord::telex, mapi::kTelexNumber},
    {&ContactRecord::radioPhone, mapi::kRadioTelephoneNumber},
    {&ContactRecord::ttyTddPhone, mapi::kTtyTddPhoneNumber},
    {&ContactRecord::governmentId, mapi::kGovernmentIdNumber},
    {&ContactRecord::organizationalId, mapi::kOrganizationalIdNumber},
    {&ContactRecord::originalDisplayName, mapi::kOriginalDisplayName},
};

std::u16string TimeOrEmpty(libpff_item_t* item, uint32_t type) {
  if (auto time = pff::ItemFiletime(item, 0, type)) return DateText(*time);
  return {};
}

// The text whole, or " " when it is absent or empty.
std::u16string TextOrBlank(libpff_item_t* item, uint32_t type) {
  auto value = pff::MessageText(item, type);
  if (!value || value->empty()) return u" ";
  return std::move(*value);
}

}  // namespace

int export_handle_export_contact(export_handle_t* handle, libpff_item_t* item, const std::u16string& exportPath,
                                 int32_t kindCode) {
  if (!handle || !item || exportPath.empty()) return -1;
  ContactRecord contact;
  for (const auto& f : kContactFields)
    if (auto value = pff::MessageText(item, f.property)) contact.*f.field = std::move(*value);
  size_t bodySize = 0;
  std::u16string body;
  if (export_handle_body_within(handle, item, pff::Body::Plain, &bodySize) && bodySize > 0 &&
      pff::ReadPlainBody(item, bodySize, &body) == 1)
    contact.body = StoreBody(std::move(body));
  contact.pstIdentifier = PstIdentifierOf(handle, item);
  if (handle->abortFlag.load() != 0) return -1;
  contact.folderName = FolderNameOf(exportPath);
  contact.kindCode = kindCode;
  contact.folderPath = FolderPathOf(exportPath);
  contact.recordNumber = NextRecordNumber();
  AppendContactRecord(std::move(contact));
  return 1;
}

int export_handle_export_appointment(export_handle_t* handle, libpff_item_t* item, const std::u16string& exportPath,
                                     int32_t kindCode) {
  if (!handle || !item || exportPath.empty()) return -1;
  AppointmentRecord r;
  r.startTime = TimeOrEmpty(item, mapi::kNamedAppointmentStart);
  r.endTime = TimeOrEmpty(item, mapi::kNamedAppointmentEnd);
  r.location = TextOrBlank(item, mapi::kNamedLocation);
  r.recurrenceText = TextOrBlank(item, mapi::kNamedRecurrencePattern);
  MessageScratch own;  // the files are written; no record lists them
  if (export_handle_export_attachments(handle, item, platform::WorkDir::TempPathText(), own) != 1) return -1;
  if (handle->abortFlag.load() != 0) return -1;
  r.folderName = FolderNameOf(exportPath);
  r.kindCode = kindCode;
  r.firstPlaceholder = u"None";
  r.subjectPlaceholder = u"None";
  r.folderPath = FolderPathOf(exportPath);
  r.recordNumber = NextRecordNumber();
  AppendAppointmentRecord(std::move(r));
  return 1;
}
