// The mail writer: one MSG file per mail record, through the messaging
// component. Call for call it creates a mail item, puts sender, subject,
// recipients text, the two dates, the two flags and the body, and saves the
// item as an MSG file named after the subject and the next CrtRand() number
// in the directory of the record's folder. Where the record alone would lose
// part of the message, the message read again from the PST (when given)
// completes the item: real subject and times, every recipient with its type
// and address, every attachment and embedded message, every other property.
//
// A file is never replaced: the name is claimed atomically, and a taken name
// gets " (2)", " (3)"... before ".msg". Every path stays inside the output
// root, each component within 255 bytes.
//
// One writer per run, on one thread. The component objects live in the
// caller's MessagingHolders, which a window keeps for its life.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "convert/progress_sink.h"
#include "convert/source_message.h"
#include "extract/records.h"
#include "platform/dispatch.h"
#include "platform/status.h"

namespace convert {

// The component objects the mail writer keeps between runs.
struct MessagingHolders {
  platform::DispatchPtr session;
  platform::DispatchPtr folder;
  platform::DispatchPtr items;
  platform::DispatchPtr item;
};

// "name<address>" when the address has an "@" before its last character,
// else the name without "/", "<" and ">"; then every "," becomes " ".
std::u16string SenderText(const Text& name, const Text& address);

// The date the record gives: its creation time text, or its modification time
// text when that is "None"; 0.0 when the text does not read as a date.
double RecordDate(const MailRecord& record);

// FILETIME (100 ns since 1601) as an OLE automation date.
double OleDateFromFiletime(uint64_t filetime);

// The name of a mail's file: the subject after the file-name rule, the
// number, ".msg", the subject shortened so the name fits in 255 bytes with
// room for a " (n)".
std::u16string MailFileStem(const std::u16string& subjectText, int number);


class MailWriter {
 public:
  MailWriter(MessagingHolders& holders, ProgressSink& progress, std::filesystem::path outputRoot);

  // Start of a run: the session (created once), the default folder and its
  // item collection. Throws DispatchError when the component cannot be had.
  void Begin();
  // One record. Never throws: a failure costs this record only.
  ItemOutcome Write(const MailRecord& record, const SourceMessage* source);
  // Progress back to 0.
  void End();

  // Where a message attached to another is found when the writer works from
  // records alone: the record whose folder path is that of the attachment's
  // directory. Unset: attached messages are noted as not carried.
  using EmbeddedLookup = std::function<const MailRecord*(const std::u16string& folderPath)>;
  void SetEmbeddedLookup(EmbeddedLookup lookup) { embedded_ = std::move(lookup); }

 private:
  void WriteItem(const MailRecord& record, const SourceMessage* source, ItemOutcome& outcome);
  // The puts every mail item gets, in their order.
  void PutRecord(platform::Dispatch& item, const MailRecord& record, const SourceMessage* source);
  void PutRecordAttachments(platform::Dispatch& item, const MailRecord& record, int depth, std::string& notes);

  MessagingHolders& holders_;
  ProgressSink& progress_;
  std::filesystem::path outputRoot_;
  int counter_ = 0;
  EmbeddedLookup embedded_;
};

// The record's attachment list as paths ("path ;" each).
std::vector<std::u16string> AttachmentPaths(const Text& attachmentList);

}  // namespace convert
