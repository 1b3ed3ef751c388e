#include "cli/pst2msg.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <ostream>

#include "convert/conversion_job.h"
#include "extract/headless_scan_window.h"
#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"

namespace cli {

namespace {

// Message boxes become lines kept for the report; no question is ever asked.
class TerminalDialogs : public platform::UserDialogs {
 public:
  platform::BoxAnswer ShowMessage(const platform::MessageBox& box) override {
    std::lock_guard lock(mutex_);
    messages.push_back(platform::Utf16ToUtf8(box.text));
    return box.buttons == platform::BoxButtons::YesNo ? platform::BoxAnswer::No : platform::BoxAnswer::Ok;
  }
  std::optional<std::u16string> OpenFile(const platform::OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::u16string> BrowseFolder(const platform::BrowseFolderRequest&) override { return std::nullopt; }
  std::vector<std::string> messages;

 private:
  std::mutex mutex_;
};

class InstalledDialogs {
 public:
  explicit InstalledDialogs(platform::UserDialogs* d) { platform::SetDialogs(d); }
  ~InstalledDialogs() { platform::SetDialogs(nullptr); }
};

class Progress : public convert::ProgressSink {
 public:
  Progress(std::ostream& err, bool bar, int total) : err_(err), bar_(bar), total_(total) {}
  void SetPosition(int) override {}
  void ItemFinished(const convert::ItemOutcome& o) override {
    ++done_;
    if (o.result == convert::ItemOutcome::Result::kFailed) ++failed_;
    if (bar_) Draw();
  }
  void Finish() {
    if (bar_ && done_ > 0) err_ << "\n";
  }

 private:
  void Draw() {
    constexpr int kWidth = 30;
    const int filled = total_ > 0 ? done_ * kWidth / total_ : kWidth;
    err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done_ << "/" << total_;
    if (failed_) err_ << ", " << failed_ << " failed";
    err_.flush();
  }
  std::ostream& err_;
  bool bar_;
  int total_;
  int done_ = 0;
  int failed_ = 0;
};

std::string KindWord(const convert::ItemOutcome& o) {
  return o.kind == convert::ItemOutcome::Kind::kMail ? "e-mail" : "contact";
}

}  // namespace

std::string Usage() {
  return "Usage: quarnel-pst2msg [--quiet] FILE.pst DESTDIR\n"
         "Converts every e-mail and contact of an Outlook PST file into its own MSG file,\n"
         "below DESTDIR/Quarnel-PST-to-MSG-<d>-<m>-<yyyy> <h>-<mi>, one directory per folder,\n"
         "with manifest.csv listing every item, its file, size, SHA-256 and status.\n"
         "  --quiet   no progress on standard error\n"
         "  --help    this text\n"
         "Exit status: 0 everything written, 1 some items failed or could not be read from a\n"
         "damaged file, 2 bad usage or unreadable file.\n";
}

int RunPst2Msg(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const Pst2MsgEnvironment& env) {
  bool quiet = false;
  std::vector<std::string> positional;
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      out << Usage();
      return kExitAllWritten;
    }
    if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      err << "quarnel-pst2msg: unknown option " << a << "\n" << Usage();
      return kExitUsage;
    } else if (a != "--") {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    err << Usage();
    return kExitUsage;
  }
  const std::filesystem::path pst = positional[0];
  const std::filesystem::path destination = positional[1];
  struct stat st {};
  if (stat(destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err << "quarnel-pst2msg: " << destination.string() << ": Saving path doesn't exist, please select another path for saving.\n";
    return kExitUsage;
  }

  std::string why;
  if (!platform::WorkDir::Initialize(&why)) {
    err << "quarnel-pst2msg: no working directory: " << why << "\n";
    return kExitUsage;
  }
  TerminalDialogs dialogs;
  InstalledDialogs installed(&dialogs);
  ClearRecordLists();

  if (!quiet) err << "Scanning " << pst.string() << "\n";
  HeadlessScanWindow window;
  const ScanResult scan = ScanPstFile(window, platform::Utf8ToUtf16(pst.string()), nullptr);
  if (!scan.succeeded) {
    err << "quarnel-pst2msg: " << pst.string() << ": ";
    err << (dialogs.messages.empty() ? "cannot be scanned" : dialogs.messages.front()) << "\n";
    ClearRecordLists();
    platform::DeleteDirectoryTree(platform::WorkDir::Path());
    return kExitUsage;
  }

  convert::ConversionSetup setup;
  setup.registerComponent = env.registerComponent;
  setup.pstPath = pst;
  // The conversion opens the file again after the scan, as long as it is the
  // one scanned: one libpff index in memory at a time.
  if (window.opened) setup.scanned = convert::PstFingerprint::Of(*window.opened);
  convert::ConversionJob job(setup);
  job.Prepare(destination, convert::LocalNow());
  out << job.outputRoot().string() << "\n";
  out.flush();

  const int total = static_cast<int>(g_mailRecords.Count() + g_contactRecords.Count());
  Progress progress(err, !quiet && env.errIsTerminal, total);
  const convert::ConversionSummary s = job.Run(progress, nullptr, false);
  progress.Finish();

  out << "E-mails written: " << s.mailsWritten << ", failed: " << s.mailsFailed << "\n";
  out << "Contacts written: " << s.contactsWritten << ", failed: " << s.contactsFailed << "\n";
  if (s.embedded) out << "Embedded e-mails carried inside their messages: " << s.embedded << "\n";
  if (!s.manifest.empty()) out << "Manifest: " << s.manifest.string() << "\n";
  if (scan.skipped.any())
    out << "Not read from the damaged file: folders: " << scan.skipped.folders << ", items: " << scan.skipped.items
        << ", attachments: " << scan.skipped.attachments << "\n";
  for (const auto& p : s.problems) err << "quarnel-pst2msg: " << p << "\n";
  for (const auto& f : s.failures)
    err << "failed: " << KindWord(f) << " " << platform::Utf16ToUtf8(f.folderPath) << " \""
        << platform::Utf16ToUtf8(f.subject) << "\": " << f.reason << "\n";

  ClearRecordLists();
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  return s.AllWritten() && !scan.skipped.any() ? kExitAllWritten : kExitSomeFailed;
}

}  // namespace cli
