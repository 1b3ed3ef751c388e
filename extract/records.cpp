#include "extract/records.h"

#include <algorithm>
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

// Links the record; running out of memory on the way, for the node or a
// text copy, ends the process after the box.
template <class Record>
int Build(RecordList<Record>& list, const char16_t* oomText, const char16_t* oomCaption, Record&& record) {
  typename RecordList<Record>::Node* node = nullptr;
  try {
    if (g_failAllocations.load() > 0 && g_failAllocations.fetch_sub(1) > 0) throw std::bad_alloc();
    node = RecordList<Record>::NewNode(std::move(record));
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(oomText, oomCaption);
  }
  list.Append(node);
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

int AppendMailRecord(MailRecord record) {
  return Build(g_mailRecords, u"Not Enough Memory", kAppCaption, std::move(record));
}

int AppendContactRecord(ContactRecord record) {
  return Build(g_contactRecords, u"Not Enough Memory", kAppCaption, std::move(record));
}

int AppendAppointmentRecord(AppointmentRecord record) {
  return Build(g_appointmentRecords, u"Not Enough Memory", kAppCaption, std::move(record));
}

int AppendFolderRecord(FolderRecord record) {
  return Build(g_folderRecords, FolderListOomText(g_folderRecords.Empty()), kFolderListCaption, std::move(record));
}

int AppendPathRecord(PathRecord record) {
  return Build(g_pathRecords, FolderListOomText(g_pathRecords.Empty()), kFolderListCaption, std::move(record));
}

std::vector<std::u16string> ParseAttachmentList(const Text& list) {
  std::vector<std::u16string> paths;
  if (!list) return paths;
  constexpr std::u16string_view kEnd = u" ;";
  std::u16string_view rest = *list;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(kEnd), rest.size());
    if (end > 0) paths.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + kEnd.size(), rest.size()));
  }
  return paths;
}

void ClearRecordLists() {
  g_folderRecords.Clear();
  g_mailRecords.Clear();
  g_contactRecords.Clear();
  g_appointmentRecords.Clear();
  g_pathRecords.Clear();
  g_bodyStore.Clear();
}

namespace testing_hooks {
void FailNextRecordAllocations(int n) { g_failAllocations.store(n); }
}  // namespace testing_hooks
