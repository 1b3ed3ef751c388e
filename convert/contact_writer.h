// The contact writer: every contact record is stored through the component
// as a contact item in the directory of its folder. Call for call: a session
// of its own per run; per record the folder for the directory, its item
// collection, a new contact item, the table of puts in order (the repeated
// puts included, absent fields skipped), FlagB and SaveItem. The contact read
// again from the PST (when given) completes the item with everything else it
// carries.
//
// A failure costs only that contact; the pass goes on. The component names
// the file; the writer finds which file the save added, for the report.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/progress_sink.h"
#include "convert/source_message.h"
#include "extract/records.h"
#include "platform/dispatch.h"

namespace convert {

struct ContactPut {
  Text ContactRecord::*field;  // null: the contact's body
  int32_t dispid;
};

// The puts in the order they are made.
const std::vector<ContactPut>& ContactPutTable();

class ContactWriter {
 public:
  ContactWriter(ProgressSink& progress, std::filesystem::path outputRoot);

  // A new session. Throws DispatchError when the component cannot be had.
  void Begin();
  ItemOutcome Write(const ContactRecord& record, const SourceMessage* source);
  void End();

 private:
  void WriteItem(const ContactRecord& record, const SourceMessage* source, ItemOutcome& outcome);
  // Which file the save added: told by the file system's change events when
  // it has them (one look per contact), else by listing the directory.
  void WatchBeforeSave(const std::filesystem::path& directory);
  std::filesystem::path FindSaved(const std::filesystem::path& directory);
  std::filesystem::path FindSavedByEvents(const std::filesystem::path& directory);

  ProgressSink& progress_;
  std::filesystem::path outputRoot_;
  platform::DispatchPtr session_, folder_, items_, item_;
  int counter_ = 0;
  std::map<std::filesystem::path, std::set<std::string>> seen_;
  int events_ = -1;  // inotify descriptor, -1 without
  std::map<std::filesystem::path, int> watches_;

 public:
  ~ContactWriter();
  ContactWriter(const ContactWriter&) = delete;
  ContactWriter& operator=(const ContactWriter&) = delete;
};

}  // namespace convert
