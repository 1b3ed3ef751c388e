#include "convert/contact_writer.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <system_error>

#include "convert/output_paths.h"
#include "convert/message_content.h"
#include "platform/messaging_ids.h"
#include "platform/text.h"

namespace convert {

namespace {

using R = ContactRecord;
namespace m = messaging;

std::set<std::string> MsgFilesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msg") == 0) names.insert(name);
  }
  return names;
}

}  // namespace

const std::vector<ContactPut>& ContactPutTable() {
  static const std::vector<ContactPut> table = {
      {&R::organizationalId, m::kContactOrganizationalId},
      {&R::fullName, m::kContactFullName},
      {&R::governmentId, m::kContactGovernmentId},
      {&R::ttyTddPhone, m::kContactTtyTddPhone},
      {&R::secondBusinessPhone, m::kContactSecondBusinessPhone},
      {&R::radioPhone, m::kContactRadioPhone},
      {&R::telex, m::kContactTelex},
      {&R::secondMobilePhone, m::kMileageText},
      {&R::givenName, m::kContactGivenName},
      {&R::middleName, m::kContactMiddleName},
      {&R::surname, m::kContactSurname},
      {&R::businessAddress, m::kContactBusinessAddress},
      {&R::secondHomePhone, m::kContactSecondHomePhone},
      {&R::department, m::kContactDepartment},
      {&R::carPhone, m::kContactCarPhone},
      {&R::businessPostalCode, m::kContactBusinessPostalCode},
      {&R::businessStreet, m::kContactBusinessStreet},
      {&R::businessState, m::kContactBusinessState},
      {&R::businessCountry, m::kContactBusinessCountry},
      {&R::businessCity, m::kContactBusinessCity},
      {&R::callbackPhone, m::kContactCallbackPhone},
      {&R::spareText, m::kContactSpareText},
      {&R::otherPhone, m::kContactOtherPhone},
      {&R::otherStreet, m::kContactOtherStreet},
      {&R::otherState, m::kContactOtherState},
      {&R::otherCountry, m::kContactOtherCountry},
      {&R::otherCity, m::kContactOtherCity},
      {&R::homeState, m::kContactHomeState},
      {&R::homeStreet, m::kContactHomeStreet},
      {&R::homeCountry, m::kContactHomeCountry},
      {&R::businessHomePage, m::kContactBusinessHomePage},
      {&R::personalHomePage, m::kContactPersonalHomePage},
      {&R::nickname, m::kContactNickname},
      {&R::managerName, m::kContactManagerName},
      {&R::freeBusyAddress, m::kContactFreeBusyAddress},
      {&R::originalDisplayName, m::kContactOriginalDisplayName},
      {&R::homeCity, m::kContactHomeCity},
      {&R::companyMainPhone, m::kContactCompanyMainPhone},
      {&R::spouseName, m::kContactSpouseName},
      {&R::profession, m::kContactProfession},
      {&R::assistantName, m::kContactAssistantName},
      {&R::assistantPhone, m::kContactAssistantPhone},
      {&R::isdnNumber, m::kContactIsdnNumber},
      {&R::pager, m::kContactPager},
      {&R::officeLocation, m::kContactOfficeLocation},
      {&R::homeFax, m::kContactHomeFax},
      {&R::languages, m::kContactLanguages},
      {&R::businessPhone, m::kContactBusinessPhone},
      {&R::businessFax, m::kContactBusinessFax},
      {nullptr, m::kBodyText},
      {&R::businessPhone, m::kContactBusinessPhone},
      {&R::businessFax, m::kContactBusinessFax},
      {&R::homePhone, m::kContactHomePhone},
      {&R::mobilePhone, m::kContactMobilePhone},
      {&R::companyName, m::kContactCompanyName},
      {&R::title, m::kContactTitle},
      {&R::givenName, m::kContactGivenName},
      {&R::middleName, m::kContactMiddleName},
      {&R::surname, m::kContactSurname},
  };
  return table;
}

ContactWriter::ContactWriter(ProgressSink& progress, std::filesystem::path outputRoot)
    : progress_(progress), outputRoot_(std::move(outputRoot)) {}

ContactWriter::~ContactWriter() {
  if (events_ >= 0) close(events_);
}

void ContactWriter::Begin() {
  if (events_ < 0) events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  session_ = platform::ProgIdRegistry::Create(std::u16string(m::kSessionProgId));
  session_->Call(m::kInitialiseSession, {{}, {}, {}, {}, {}, {}});
  counter_ = 0;
}

void ContactWriter::End() {
  progress_.SetPosition(0);
  item_.reset();
  items_.reset();
  folder_.reset();
  session_.reset();
}

ItemOutcome ContactWriter::Write(const ContactRecord& record, const SourceMessage* source) {
  ItemOutcome outcome;
  outcome.kind = ItemOutcome::Kind::kContact;
  outcome.recordNumber = record.recordNumber;
  outcome.folderPath = source && source->folderPath ? *source->folderPath : record.folderPath.value_or(u"");
  std::u16string name = record.givenName.value_or(u"");
  if (record.surname) name += (name.empty() ? u"" : u" ") + *record.surname;
  if (source)
    if (auto display = source->props.Text(0x3001, source->CodePage())) name = *display;
  outcome.subject = name;
  try {
    WriteItem(record, source, outcome);
  } catch (const std::exception& e) {
    outcome.result = ItemOutcome::Result::kFailed;
    outcome.reason = e.what();
    outcome.file.clear();
  }
  item_.reset();
  if (counter_ == 100) counter_ = 0;
  ++counter_;
  return outcome;
}

void ContactWriter::WriteItem(const ContactRecord& record, const SourceMessage* source, ItemOutcome& outcome) {
  const std::filesystem::path directory = OutputDirectory(outputRoot_, record.folderPath.value_or(u""));
  progress_.SetPosition(counter_);
  folder_ = session_->Call(m::kFolderForPath, {platform::Utf8ToUtf16(directory.string())}).dispatch();
  items_ = folder_->Get(m::kItemCollection).dispatch();
  item_ = items_->Call(m::kAddItemOfKind, {m::kItemKindContact}).dispatch();
  for (const auto& put : ContactPutTable()) {
    if (!put.field) {
      if (const Text body = BodyText(record.body)) item_->Put(put.dispid, *body);
    } else if (const Text& value = record.*put.field) {
      item_->Put(put.dispid, *value);
    }
  }
  item_->Put(m::kFlagB, true);
  if (source) {
    ContentNotes content;
    PutMessageContent(*item_, *source, content, ContentOptions{.skipSubject = false});
    for (const auto& p : source->problems) outcome.reason += (outcome.reason.empty() ? "" : "; ") + p;
    if (!content.Text().empty()) outcome.reason += (outcome.reason.empty() ? "" : "; ") + content.Text();
  }
  WatchBeforeSave(directory);
  item_->Call(m::kSaveItem);
  outcome.result = ItemOutcome::Result::kWritten;
  outcome.file = FindSaved(directory);
}

void ContactWriter::WatchBeforeSave(const std::filesystem::path& directory) {
  if (events_ >= 0 && !watches_.count(directory)) {
    const int wd = inotify_add_watch(events_, directory.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    if (wd >= 0) watches_[directory] = wd;
  }
  if (watches_.count(directory)) {
    FindSavedByEvents(directory);  // drop what happened before this save
    return;
  }
  if (!seen_.count(directory)) seen_[directory] = MsgFilesIn(directory);
}

std::filesystem::path ContactWriter::FindSavedByEvents(const std::filesystem::path& directory) {
  const int wd = watches_[directory];
  std::filesystem::path found;
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    const ssize_t n = read(events_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->wd != wd || e->len == 0) continue;
      const std::string name = e->name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msg") == 0 && name[0] != '.') {
        std::error_code ec;
        if (std::filesystem::is_regular_file(directory / name, ec)) found = directory / name;
      }
    }
  }
  return found;
}

std::filesystem::path ContactWriter::FindSaved(const std::filesystem::path& directory) {
  if (watches_.count(directory)) return FindSavedByEvents(directory);
  std::set<std::string>& known = seen_[directory];
  std::filesystem::path found;
  for (const auto& name : MsgFilesIn(directory))
    if (known.insert(name).second && found.empty()) found = directory / name;
  return found;
}

}  // namespace convert
