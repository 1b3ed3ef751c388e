// The in-memory records a scan copies out of the PST: everything the item
// list, the preview and the conversion need, so the file is not kept open.
//
// Texts are UTF-16. An absent value (Text without value) is distinct from an
// empty text. Bodies are not held in the record: it keeps their place in
// g_bodyStore (BodyText reads one back), so memory does not grow with them. Records are complete before they are linked and never change
// afterwards; the lists are emptied only as a whole (ClearRecordLists).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/body_store.h"
#include "extract/record_list.h"

using Text = std::optional<std::u16string>;

// An opaque handle of a folder-tree item, given out by the window.
using TreeItemHandle = const void*;

// Which body a mail record's body text is. The values are the ones records
// have always carried.
enum class BodyKind : int32_t { kPlainText = 0, kRtf = 1, kHtml = 2 };

struct MailRecord {
  Text folderName;
  Text senderAddress;
  Text senderName;
  Text toText;
  Text subject;
  Text deliveryTime;
  Text creationTime;
  Text modificationTime;
  Text sizeText;
  Text flagsText;
  Text priorityText;
  Text sensitivityText;
  Text importanceText;
  StoredBody body;
  Text attachmentList;
  BodyKind bodyKind = BodyKind::kPlainText;  // plain text also when no body is kept
  Text folderPath;
  int32_t recordNumber = 0;
  // The message's identifier in the PST, so a conversion can read it again
  // whole; 0 for a message embedded in another (reached through its parent).
  uint32_t pstIdentifier = 0;
};

struct ContactRecord {
  Text folderName;
  int32_t kindCode = 7;
  Text companyName;         // 0x3A16
  Text generation;          // 0x3A05
  Text fileUnderName;       // named 0x8005
  Text postalAddress;       // never filled
  Text title;               // 0x3A17
  Text fullName;            // never filled
  Text customerId;          // 0x3A4A
  Text mobilePhone;         // 0x3A1C
  Text hobbies;             // 0x3A43
  Text homeAddress;         // 0x3A5D
  Text surname;             // 0x3A11
  Text givenName;           // 0x3A06
  Text middleName;          // 0x3A44
  Text homePhone;           // 0x3A09
  Text businessPhone;       // 0x3A08
  Text businessFax;         // 0x3A24
  Text homeFax;             // 0x3A25
  Text languages;           // 0x002F
  Text officeLocation;      // 0x3A19
  Text pager;               // 0x3A21
  Text isdnNumber;          // 0x3A2D
  Text assistantPhone;      // 0x3A2E
  Text assistantName;       // 0x3A30
  Text profession;          // 0x3A46
  Text spouseName;          // 0x3A48
  Text companyMainPhone;    // 0x3A57
  Text homeCity;            // 0x3A59
  Text managerName;         // 0x3A4E
  Text nickname;            // 0x3A4F
  Text personalHomePage;    // 0x3A50
  Text businessHomePage;    // 0x3A51
  Text homeCountry;         // 0x3A5A
  Text homePostalCode;      // 0x3A5B
  Text homeState;           // 0x3A5C
  Text homeStreet;          // 0x3A5D
  Text otherCity;           // 0x3A5F
  Text otherCountry;        // 0x3A60
  Text otherState;          // 0x3A62
  Text otherStreet;         // 0x3A63
  Text otherPhone;          // 0x3A1F
  Text spareText;           // never filled
  Text otherPostalCode;     // 0x3A61
  Text callbackPhone;       // 0x3A02
  Text businessCity;        // never filled
  Text businessCountry;     // never filled
  Text businessState;       // never filled
  Text businessStreet;      // never filled
  Text businessPostalCode;  // never filled
  Text businessAddress;     // never filled
  Text carPhone;            // 0x3A1E
  Text department;          // 0x3A18
  Text account;             // 0x3A00
  Text secondHomePhone;     // 0x3A2F
  Text secondMobilePhone;   // 0x3A1C
  Text telex;               // 0x3A2C
  Text radioPhone;          // 0x3A1D
  Text secondBusinessPhone; // never filled
  Text ttyTddPhone;         // 0x3A4B
  Text governmentId;        // 0x3A07
  Text organizationalId;    // 0x3A10
  Text freeBusyAddress;     // never filled
  Text originalDisplayName; // 0x3A13
  StoredBody body;          // plain-text body
  Text folderPath;
  int32_t recordNumber = 0;
  uint32_t pstIdentifier = 0;  // as for mail records
};

struct AppointmentRecord {
  Text folderName;
  int32_t kindCode = 2;
  Text endTime;
  Text location;
  Text recurrenceText;
  Text startTime;
  Text firstPlaceholder;
  Text subjectPlaceholder;
  Text folderPath;
  int32_t recordNumber = 0;
};

struct FolderRecord {
  Text folderName;
  Text parentLabel;
  int32_t level = 0;
  Text parentPath;
  TreeItemHandle parentTreeItem = nullptr;
  TreeItemHandle treeItem = nullptr;
};

struct PathRecord {
  Text path;
};

extern RecordList<MailRecord> g_mailRecords;
extern RecordList<ContactRecord> g_contactRecords;
extern RecordList<AppointmentRecord> g_appointmentRecords;
extern RecordList<FolderRecord> g_folderRecords;
extern RecordList<PathRecord> g_pathRecords;

// One running number for mail, contact and appointment records; never reset.
// The caller increments it and passes the new value to the builder.
extern std::atomic<int32_t> g_recordNumber;
int32_t NextRecordNumber();

// The builders take a whole record and link it at the tail of its list.
// Each returns 1; when memory runs out they show "Not Enough Memory" (the
// folder and path lists: "Not Enough Of Memory" once they hold a record) and
// end the process with exit code 0. The caller sets the record number (from
// NextRecordNumber) of mail, contact and appointment records.
int AppendMailRecord(MailRecord record);
int AppendContactRecord(ContactRecord record);
int AppendAppointmentRecord(AppointmentRecord record);
int AppendFolderRecord(FolderRecord record);
int AppendPathRecord(PathRecord record);

// The paths of a mail record's attachment list: each entry is a path followed
// by " ;". Paths hold no ";" of their own (the file-name rule replaces it in
// every name), so the list splits without doubt. A text not ending in " ;"
// keeps its last piece as a path too; empty entries are no paths.
std::vector<std::u16string> ParseAttachmentList(const Text& list);

// Empties every list, the folder list first, and the body store. REQUIRES: no
// worker touches them.
void ClearRecordLists();

// Shows the out-of-memory box and ends the process with exit code 0.
[[noreturn]] void ReportOutOfMemory(const char16_t* text, const char16_t* caption);

namespace testing_hooks {
// Makes the next n record allocations fail, to exercise the out-of-memory path.
void FailNextRecordAllocations(int n);
}  // namespace testing_hooks
