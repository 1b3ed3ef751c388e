#include "convert/conversion_job.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "convert/contact_writer.h"
#include "convert/output_paths.h"
#include "convert/manifest.h"
#include "extract/path_rules.h"
#include "platform/crt_rand.h"
#include "platform/messaging_ids.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace convert {

namespace {

void ShowInformation(platform::UserDialogs& dialogs, std::u16string text, const char16_t* caption, bool systemModal,
                     platform::BoxOwner owner) {
  platform::MessageBox box;
  box.text = std::move(text);
  box.caption = caption;
  box.icon = platform::BoxIcon::Information;
  box.owner = owner;
  box.systemModal = systemModal;
  dialogs.ShowMessage(box);
}

// The record's subject as the scan keeps it, for a source text.
Text RecordSubjectOf(const std::u16string& subject) {
  std::u16string s = ReplaceAll(CleanFolderText(subject), u"--", u"");
  if (s == u" ") return std::nullopt;
  return s;
}

// Whether the message read again is the one the record was made from.
bool Matches(const MailRecord& record, const SourceMessage& source) {
  // As the scan read it: an 8-bit subject in Windows-1252, whatever the
  // message's code page.
  const auto raw = source.props.Text(0x0037);
  if (!raw) return !record.subject;
  return RecordSubjectOf(*raw) == record.subject || RecordSubjectOf(WithoutPrefixMarker(*raw)) == record.subject;
}

bool Matches(const ContactRecord& record, const SourceMessage& source) {
  return source.props.Text(0x3A06) == record.givenName && source.props.Text(0x3A11) == record.surname;
}

class Counter {
 public:
  Counter(ConversionSummary& s, ProgressSink& sink, Manifest* manifest) : s_(s), sink_(sink), manifest_(manifest) {}
  void Add(ItemOutcome o) {
    const bool mail = o.kind == ItemOutcome::Kind::kMail;
    switch (o.result) {
      case ItemOutcome::Result::kWritten: ++(mail ? s_.mailsWritten : s_.contactsWritten); break;
      case ItemOutcome::Result::kFailed: ++(mail ? s_.mailsFailed : s_.contactsFailed); break;
      case ItemOutcome::Result::kEmbedded: ++s_.embedded; break;
    }
    if (manifest_) {
      if (platform::Status st = manifest_->Add(o); !st.ok()) {
        s_.problems.push_back("manifest: " + st.text());
        manifest_ = nullptr;
      }
    }
    sink_.ItemFinished(o);
    if (o.result == ItemOutcome::Result::kFailed) s_.failures.push_back(std::move(o));
  }

 private:
  ConversionSummary& s_;
  ProgressSink& sink_;
  Manifest* manifest_;
};

}  // namespace

std::optional<std::filesystem::path> AskDestination(platform::UserDialogs& dialogs) {
  platform::BrowseFolderRequest request;
  request.title = kFolderDialogTitle;
  const auto chosen = dialogs.BrowseFolder(request);
  if (!chosen) return std::nullopt;
  if (chosen->empty()) {
    ShowInformation(dialogs, kNoSavingPathText, kNoPathCaption, true, platform::BoxOwner::None);
    return std::nullopt;
  }
  const std::filesystem::path path = platform::NativePath(*chosen);
  if (access(path.c_str(), F_OK) != 0) {
    ShowInformation(dialogs, kNoSavingPathText, kMissingPathCaption, false, platform::BoxOwner::None);
    return std::nullopt;
  }
  return path;
}

bool AskStopSave(platform::UserDialogs& dialogs) {
  platform::MessageBox box;
  box.text = kStopSaveQuestion;
  box.caption = kConversionCaption;
  box.icon = platform::BoxIcon::Question;
  box.buttons = platform::BoxButtons::YesNo;
  box.systemModal = true;
  return dialogs.ShowMessage(box) == platform::BoxAnswer::Yes;
}

std::u16string RunFolderName(const std::tm& t) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "Quarnel-PST-to-MSG-%d-%d-%d %d-%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                t.tm_hour, t.tm_min);
  return platform::Utf8ToUtf16(buffer);
}

std::tm LocalNow() {
  const time_t now = time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

std::u16string ClosingText(const ConversionSummary& s) {
  if (s.AllWritten() && s.problems.empty()) return kCompletedText;
  std::string text = "Saving finished with errors: " + std::to_string(s.mailsFailed) + " of " +
                     std::to_string(s.mailsFailed + s.mailsWritten) + " e-mails and " +
                     std::to_string(s.contactsFailed) + " of " + std::to_string(s.contactsFailed + s.contactsWritten) +
                     " contacts could not be written.";
  if (!s.manifest.empty()) text += " " + s.manifest.string() + " lists them.";
  for (const auto& p : s.problems) text += " " + p + ".";
  return platform::Utf8ToUtf16(text);
}

ConversionJob::ConversionJob(ConversionSetup setup) : setup_(std::move(setup)) {}

void ConversionJob::Prepare(const std::filesystem::path& destination, const std::tm& now) {
  // The component's set-up; its failure shows in every item the writers cannot write.
  setupProblem_.clear();
  if (setup_.registerComponent) {
    if (platform::Status s = setup_.registerComponent(); !s.ok()) setupProblem_ = s.text();
  } else if (!platform::ProgIdRegistry::IsRegistered(std::u16string(messaging::kSessionProgId))) {
    setupProblem_ = "the messaging component is not set up";
  }

  outputRoot_ = destination / platform::Utf16ToUtf8(RunFolderName(now));
  for (const FolderRecord* f = g_folderRecords.Head(); f; f = RecordList<FolderRecord>::Next(f)) {
    std::error_code ec;
    std::filesystem::create_directory(outputRoot_, ec);
    const std::u16string relative =
        CleanFolderText(f->parentPath.value_or(u"")) + u"\\" + CleanFolderText(f->folderName.value_or(u""));
    const std::filesystem::path dir = OutputDirectory(outputRoot_, relative);
    std::filesystem::create_directories(dir, ec);  // a failure shows in the saves into it
    AppendPathRecord({platform::BackslashedText(dir)});
  }
}

ConversionSummary ConversionJob::Run(ProgressSink& progress, platform::PauseGate* gate, bool closingMessage) {
  ConversionSummary summary;
  summary.outputRoot = outputRoot_;
  if (!setupProblem_.empty()) summary.problems.push_back(setupProblem_);

  std::unique_ptr<Manifest> manifest;
  std::error_code ec;
  if (std::filesystem::is_directory(outputRoot_, ec)) {
    platform::FileMaker& maker = setup_.files ? *setup_.files : platform::FileMaker::Real();
    if (platform::Status s = Manifest::Create(outputRoot_, maker, &manifest); s.ok())
      summary.manifest = manifest->path();
    else
      summary.problems.push_back("manifest: " + s.text()), manifest.reset();
  }

  std::shared_ptr<PstSource> source;
  if (setup_.scanned && !setup_.pstPath.empty()) {
    if (setup_.opened) {
      const auto now = PstFingerprint::Of(setup_.pstPath);
      if (now && *now == *setup_.scanned)
        source = setup_.opened;
      else
        summary.sourceNote = now ? "the PST file has changed since the scan" : "the PST file is gone";
    } else {
      source = PstSource::Open(setup_.pstPath, *setup_.scanned, &summary.sourceNote);
    }
  } else {
    summary.sourceNote = "the scanned PST file is not known";
  }
  if (!summary.sourceNote.empty())
    summary.sourceNote = "converted from the scan's records alone: " + summary.sourceNote;
  auto sourceOf = [&](uint32_t id, auto& record) -> std::shared_ptr<const SourceMessage> {
    if (!source || id == 0) return nullptr;
    auto message = source->Read(id);
    if (!message) {
      if (summary.sourceNote.empty())
        summary.sourceNote = "some items could not be read again from the PST file and came from the records alone";
      return nullptr;
    }
    if (!Matches(record, *message)) {
      if (summary.sourceNote.empty())
        summary.sourceNote = "the PST file no longer holds what was scanned; such items came from the records alone";
      return nullptr;
    }
    return message;
  };

  Counter counter(summary, progress, manifest.get());
  auto halted = [&] { return gate && !gate->Pass(); };
  auto finish = [&](bool showClosing) {
    if (manifest) manifest->Close();
    if (showClosing && closingMessage)
      ShowInformation(platform::Dialogs(), ClosingText(summary), kConversionCaption, true,
                      platform::BoxOwner::MainWindow);
    return summary;
  };

  // Contacts.
  {
    ContactWriter writer(progress, outputRoot_);
    std::string cannot;
    try {
      writer.Begin();
    } catch (const std::exception& e) {
      cannot = std::string("the messaging component cannot be used: ") + e.what();
    }
    for (const ContactRecord* r = g_contactRecords.Head(); r; r = RecordList<ContactRecord>::Next(r)) {
      if (halted()) {
        summary.halted = true;
        return finish(false);
      }
      if (r->pstIdentifier == 0 || !cannot.empty()) {
        // A contact attached to a message travels inside that message's file.
        ItemOutcome o;
        o.kind = ItemOutcome::Kind::kContact;
        o.result = r->pstIdentifier == 0 ? ItemOutcome::Result::kEmbedded : ItemOutcome::Result::kFailed;
        if (o.result == ItemOutcome::Result::kFailed) o.folderPath = r->folderPath.value_or(u"");
        o.recordNumber = r->recordNumber;
        if (o.result == ItemOutcome::Result::kFailed) o.reason = cannot;
        counter.Add(std::move(o));
        continue;
      }
      const auto message = sourceOf(r->pstIdentifier, *r);
      counter.Add(writer.Write(*r, message.get()));
    }
    if (cannot.empty()) writer.End();
  }

  // Mails.
  {
    platform::CrtSrand(1);  // every run draws the same numbers, as on a fresh thread
    MailWriter writer(setup_.holders ? *setup_.holders : ownHolders_, progress, outputRoot_);
    std::unordered_map<std::u16string, const MailRecord*> embedded;
    for (const MailRecord* r = g_mailRecords.Head(); r; r = RecordList<MailRecord>::Next(r))
      if (r->pstIdentifier == 0 && r->folderPath) embedded.emplace(*r->folderPath, r);
    writer.SetEmbeddedLookup([&](const std::u16string& folderPath) -> const MailRecord* {
      const auto it = embedded.find(folderPath);
      return it == embedded.end() ? nullptr : it->second;
    });
    std::string cannot;
    try {
      writer.Begin();
    } catch (const std::exception& e) {
      cannot = std::string("the messaging component cannot be used: ") + e.what();
    }
    for (const MailRecord* r = g_mailRecords.Head(); r; r = RecordList<MailRecord>::Next(r)) {
      if (halted()) {
        summary.halted = true;
        return finish(false);
      }
      ItemOutcome o;
      if (r->pstIdentifier == 0) {
        o.kind = ItemOutcome::Kind::kMail;
        o.result = ItemOutcome::Result::kEmbedded;  // its record's path is the scan's scratch: no folder
        o.subject = r->subject.value_or(u"");
        o.recordNumber = r->recordNumber;
      } else if (!cannot.empty()) {
        o.kind = ItemOutcome::Kind::kMail;
        o.folderPath = r->folderPath.value_or(u"");
        o.subject = r->subject.value_or(u"");
        o.recordNumber = r->recordNumber;
        o.reason = cannot;
      } else {
        const auto message = sourceOf(r->pstIdentifier, *r);
        o = writer.Write(*r, message.get());
      }
      counter.Add(std::move(o));
    }
    if (cannot.empty()) writer.End();
  }
  // Said only when some item did come from its record alone: a run with
  // nothing to convert needs no source.
  const bool anyItems = g_mailRecords.Head() || g_contactRecords.Head();
  if (!summary.sourceNote.empty() && anyItems) summary.problems.push_back(summary.sourceNote);
  return finish(true);
}

}  // namespace convert
