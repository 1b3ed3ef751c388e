#include "extract/records.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "extract/app_texts.h"
#include "platform/user_dialogs.h"

RecordList<MailRecord> g_mailRecords;
RecordList<ContactRecord> g_contactRecords;
RecordList<AppointmentRecord> g_appointmentRecords;
RecordList<FolderRecord> g_folderRecords;
RecordList<PathRecord> g_pathRecords;

std::atomic<int32_t> g_recordNumber{0};

int32_t NextRecordNumber() { return g_recordNumber.fetch_add(1, std::memory_order_relaxed) + 1; }

namespace {

constexpr char16_t kFolderListCaption[] = u"Quarnel RER Urar Uzazaz";

std::atomic<int> g_failAllocations{0};

// Builds a record with `fill`; any allocation failure on the way, the
// record's own or a text copy's, ends the process after the box.
template <class Record, class Fill>
int Build(RecordList<Record>& list, const char16_t* oomText, const char16_t* oomCaption, Fill&& fill) {
  Record* record = nullptr;
  try {
    if (g_failAllocations.load() > 0 && g_failAllocations.fetch_sub(1) > 0) throw std::bad_alloc();
    record = new Record();
    fill(*record);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(oomText, oomCaption);
  }
  list.Append(record);
  return 1;
}

const char16_t* FolderListOomText(bool empty) { return empty ? u"Not Enough Memory" : u"Not Enough Of Memory"; }

}  // namespace

[[noreturn]] void ReportOutOfMemory(const char16_t* text, const char16_t* caption) {
  platform::MessageBox box;
  box.text = text;
  box.caption = caption;
  box.icon = platform::BoxIcon::Error;
  box.owner = platform::BoxOwner::None;
  box.systemModal = true;
  platform::Dialogs().ShowMessage(box);
  std::_Exit(0);
}

int AppendMailRecord(const Text& folderName, const Text& senderAddress, const Text& senderName,
                     const Text& toText, const Text& subject, const Text& deliveryTime,
                     const Text& creationTime, const Text& modificationTime, const Text& sizeText,
                     const Text& flagsText, const Text& priorityText, const Text& sensitivityText,
                     const Text& importanceText, const Text& body, const Text& attachmentList,
                     int32_t bodyKind, const Text& folderPath, int32_t recordNumber,
                     uint32_t pstIdentifier) {
  return Build(g_mailRecords, u"Not Enough Memory", kAppCaption, [&](MailRecord& r) {
    r.folderName = folderName;
    r.senderAddress = senderAddress;
    r.senderName = senderName;
    r.toText = toText;
    r.subject = subject;
    r.deliveryTime = deliveryTime;
    r.creationTime = creationTime;
    r.modificationTime = modificationTime;
    r.sizeText = sizeText;
    r.flagsText = flagsText;
    r.priorityText = priorityText;
    r.sensitivityText = sensitivityText;
    r.importanceText = importanceText;
    r.body = body;
    r.attachmentList = attachmentList;
    r.bodyKind = bodyKind;
    r.folderPath = folderPath;
    r.recordNumber = recordNumber;
    r.pstIdentifier = pstIdentifier;
  });
}

int AppendContactRecord(Text folderName, int32_t kindCode, ContactRecord&& contact, Text folderPath,
                        int32_t recordNumber) {
  return Build(g_contactRecords, u"Not Enough Memory", kAppCaption, [&](ContactRecord& r) {
    // Take the texts over field by field; the atomic link is not movable.
    auto& src = contact;
#define QPM_TAKE(field) r.field = std::move(src.field)
    QPM_TAKE(companyName); QPM_TAKE(generation); QPM_TAKE(fileUnderName); QPM_TAKE(postalAddress);
    QPM_TAKE(title); QPM_TAKE(fullName); QPM_TAKE(customerId); QPM_TAKE(mobilePhone);
    QPM_TAKE(hobbies); QPM_TAKE(homeAddress); QPM_TAKE(surname); QPM_TAKE(givenName);
    QPM_TAKE(middleName); QPM_TAKE(homePhone); QPM_TAKE(businessPhone); QPM_TAKE(businessFax);
    QPM_TAKE(homeFax); QPM_TAKE(languages); QPM_TAKE(officeLocation); QPM_TAKE(pager);
    QPM_TAKE(isdnNumber); QPM_TAKE(assistantPhone); QPM_TAKE(assistantName); QPM_TAKE(profession);
    QPM_TAKE(spouseName); QPM_TAKE(companyMainPhone); QPM_TAKE(homeCity); QPM_TAKE(managerName);
    QPM_TAKE(nickname); QPM_TAKE(personalHomePage); QPM_TAKE(businessHomePage); QPM_TAKE(homeCountry);
    QPM_TAKE(homePostalCode); QPM_TAKE(homeState); QPM_TAKE(homeStreet); QPM_TAKE(otherCity);
    QPM_TAKE(otherCountry); QPM_TAKE(otherState); QPM_TAKE(otherStreet); QPM_TAKE(otherPhone);
    QPM_TAKE(spareText); QPM_TAKE(otherPostalCode); QPM_TAKE(callbackPhone); QPM_TAKE(businessCity);
    QPM_TAKE(businessCountry); QPM_TAKE(businessState); QPM_TAKE(businessStreet);
    QPM_TAKE(businessPostalCode); QPM_TAKE(businessAddress); QPM_TAKE(carPhone); QPM_TAKE(department);
    QPM_TAKE(account); QPM_TAKE(secondHomePhone); QPM_TAKE(secondMobilePhone); QPM_TAKE(telex);
    QPM_TAKE(radioPhone); QPM_TAKE(secondBusinessPhone); QPM_TAKE(ttyTddPhone); QPM_TAKE(governmentId);
    QPM_TAKE(organizationalId); QPM_TAKE(freeBusyAddress); QPM_TAKE(originalDisplayName); QPM_TAKE(body);
#undef QPM_TAKE
    r.folderName = std::move(folderName);
    r.kindCode = kindCode;
    r.folderPath = std::move(folderPath);
    r.recordNumber = recordNumber;
    r.pstIdentifier = src.pstIdentifier;
  });
}

int AppendAppointmentRecord(const Text& folderName, int32_t kindCode, const Text& endTime,
                            const Text& location, const Text& recurrenceText, const Text& startTime,
                            const Text& firstPlaceholder, const Text& subjectPlaceholder,
                            const Text& folderPath, int32_t recordNumber) {
  return Build(g_appointmentRecords, u"Not Enough Memory", kAppCaption, [&](AppointmentRecord& r) {
    r.folderName = folderName;
    r.kindCode = kindCode;
    r.endTime = endTime;
    r.location = location;
    r.recurrenceText = recurrenceText;
    r.startTime = startTime;
    r.firstPlaceholder = firstPlaceholder;
    r.subjectPlaceholder = subjectPlaceholder;
    r.folderPath = folderPath;
    r.recordNumber = recordNumber;
  });
}

int AppendFolderRecord(const Text& folderName, const Text& parentLabel, int32_t level, Text parentPath,
                       TreeItemHandle parentTreeItem, TreeItemHandle treeItem) {
  return Build(g_folderRecords, FolderListOomText(g_folderRecords.Empty()), kFolderListCaption,
               [&](FolderRecord& r) {
                 r.folderName = folderName;
                 r.parentLabel = parentLabel;
                 r.level = level;
                 r.parentPath = std::move(parentPath);
                 r.parentTreeItem = parentTreeItem;
                 r.treeItem = treeItem;
               });
}

int AppendPathRecord(const Text& path) {
  return Build(g_pathRecords, FolderListOomText(g_pathRecords.Empty()), kFolderListCaption,
               [&](PathRecord& r) { r.path = path; });
}

void ClearRecordLists() {
  g_folderRecords.Clear();
  g_mailRecords.Clear();
  g_contactRecords.Clear();
  g_appointmentRecords.Clear();
  g_pathRecords.Clear();
}

namespace testing_hooks {
void FailNextRecordAllocations(int n) { g_failAllocations.store(n); }
}  // namespace testing_hooks
