// The conversion job, headless: everything after the user chose a
// destination. A front end (the window, quarnel-pst2msg) drives it:
//
//   auto dest = AskDestination(platform::Dialogs());   // window only
//   ConversionJob job(setup);
//   job.Prepare(*dest, LocalNow());                    // set-up and output tree
//   ConversionSummary s = job.Run(sink, &gate, true);  // on the worker thread
//
// Prepare registers the component (the set-up callback), names the run
// "Quarnel-PST-to-MSG-<d>-<m>-<yyyy> <h>-<mi>" and creates the output root
// with one directory per folder record (none when there are no folder
// records). Run writes every contact, then every mail, into that tree, with
// manifest.csv beside them, and ends with the closing message when asked.
// A Stop closes the gate: Run waits between records while it is closed and
// returns at once, changing nothing more, when it is halted.
//
// When the PST file is still the one that was scanned, each message is read
// again from it whole; otherwise the run converts from the records alone and
// says so once (ConversionSummary::sourceNote).
//
// REQUIRES: the record lists do not change while Run runs.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/mail_writer.h"
#include "convert/progress_sink.h"
#include "convert/pst_source.h"
#include "platform/pause_gate.h"
#include "platform/status.h"
#include "platform/user_dialogs.h"
#include "platform/writable_file.h"

namespace convert {

inline constexpr char16_t kFolderDialogTitle[] = u"Select the Path to Save Recovered File";
inline constexpr char16_t kNoSavingPathText[] = u"Saving path doesn't exist, please select another path for saving.";
inline constexpr char16_t kNoPathCaption[] = u"Quarnel VAZ Adizodid";
inline constexpr char16_t kMissingPathCaption[] = u"Quarnel VAV Evidador";
inline constexpr char16_t kConversionCaption[] = u"Quarnel RIR id OZE Vorevozeze";
inline constexpr char16_t kCompletedText[] = u"Saving sucessfully completed.";
inline constexpr char16_t kStopSaveQuestion[] = u"Do you want to stop save process ?";

// The folder dialog and the two checks of a chosen destination, through the
// dialog service: the destination, or nothing when the user cancelled or a
// message was shown.
std::optional<std::filesystem::path> AskDestination(platform::UserDialogs& dialogs);

// Stop's question for a running conversion ("Do you want to stop save
// process ?", Yes and No, question icon, system-modal): true on Yes. The
// caller closes the run's gate before asking, then halts it on Yes and opens
// it on No.
bool AskStopSave(platform::UserDialogs& dialogs);

// "Quarnel-PST-to-MSG-" + "%d-%d-%d %d-%d" of day, month, year, hour, minute.
std::u16string RunFolderName(const std::tm& local);
std::tm LocalNow();

struct ConversionSetup {
  // Makes the component creatable (registers its ProgID). Unset: nothing is
  // registered here, and a component not registered before fails every item
  // with a reason that says so.
  std::function<platform::Status()> registerComponent;
  // The scanned file and what it looked like then; unset: records alone.
  std::filesystem::path pstPath;
  std::optional<PstFingerprint> scanned;
  // The file opened already (the window opens it as the scan starts, while
  // its wait window shows). Null: Run opens it.
  std::shared_ptr<PstSource> opened;
  // The mail writer's component objects, kept by the caller across runs
  // (the window's); null: the job keeps its own.
  MessagingHolders* holders = nullptr;
  platform::FileMaker* files = nullptr;  // for manifest.csv; null: real files
};

struct ConversionSummary {
  std::filesystem::path outputRoot;
  std::filesystem::path manifest;  // empty when none could be written
  int mailsWritten = 0, mailsFailed = 0, contactsWritten = 0, contactsFailed = 0;
  int embedded = 0;  // mail records carried inside their parent's file
  bool halted = false;
  std::vector<ItemOutcome> failures;
  std::string sourceNote;  // why the run worked from the records alone; empty otherwise
  std::vector<std::string> problems;  // set-up, manifest
  bool AllWritten() const { return mailsFailed == 0 && contactsFailed == 0; }
};

// The closing message's text: the Part's words when everything was written,
// otherwise the counts and where the manifest lists the failures.
std::u16string ClosingText(const ConversionSummary& summary);

class ConversionJob {
 public:
  explicit ConversionJob(ConversionSetup setup);

  // The set-up step and the output tree step, on the caller's thread.
  void Prepare(const std::filesystem::path& destination, const std::tm& now);
  const std::filesystem::path& outputRoot() const { return outputRoot_; }

  // The worker's part. `gate` may be null.
  ConversionSummary Run(ProgressSink& progress, platform::PauseGate* gate, bool closingMessage);

 private:
  ConversionSetup setup_;
  MessagingHolders ownHolders_;
  std::filesystem::path outputRoot_;
  std::string setupProblem_;
};

}  // namespace convert
