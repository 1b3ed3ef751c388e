// engine-scan-dump FILE.pst: scans a PST headless, as the scan worker does,
// and prints every record, tree line and list row it produced, in order, one
// field a line (the working directory's path shown as "<work>"). Two builds
// that read PSTs alike print the same; scripts/compare-libpff.sh diffs them.
// Attachment files land under the current directory as in a real scan.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/text.h"
#include "platform/user_dialogs.h"
#include "platform/work_dir.h"
#include "tests/support/fake_scan_window.h"

namespace {

// The working directory's path, as the file system and as export paths
// ("\" for "/") name it.
std::string g_work, g_workExport;

std::string Show(const Text& text) {
  if (!text) return "(absent)";
  std::string s = platform::Utf16ToUtf8(*text);
  for (const std::string* work : {&g_work, &g_workExport}) {
    for (size_t at = 0; !work->empty() && (at = s.find(*work, at)) != std::string::npos;)
      s.replace(at, work->size(), "<work>");
  }
  std::string out;
  for (const char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return "\"" + out + "\"";
}

// FNV-1a of a file's bytes: enough to tell two attachment files apart.
uint64_t FileHash(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t hash = 1469598103934665603ull;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) hash = (hash ^ uint8_t(buffer[i])) * 1099511628211ull;
  }
  return hash;
}

#define F(name) std::printf("  " #name " %s\n", Show(r.name).c_str())
#define B(name) std::printf("  " #name " %s\n", Show(BodyText(r.name)).c_str())
#define N(name) std::printf("  " #name " %lld\n", static_cast<long long>(r.name))

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine-scan-dump FILE.pst\n");
    return 2;
  }
  std::string error;
  if (!platform::WorkDir::Initialize(&error)) {
    std::fprintf(stderr, "engine-scan-dump: %s\n", error.c_str());
    return 1;
  }
  g_work = platform::WorkDir::Path().string();
  g_workExport = g_work;
  for (char& c : g_workExport) c = c == '/' ? '\\' : c;
  platform::ScriptedDialogs dialogs;
  platform::SetDialogs(&dialogs);
  testsupport::FakeScanWindow window;
  const ScanResult result = ScanPstFile(window, platform::Utf8ToUtf16(argv[1]), nullptr);
  std::printf("scan %s\n", result.succeeded ? "succeeded" : "failed");
  for (const auto& line : window.TreeLines()) std::printf("tree %s\n", platform::Utf16ToUtf8(line).c_str());
  for (const auto& row : window.Rows()) {
    std::printf("row %d\n", row.recordNumber);
    for (const Text& column : row.columns) std::printf("  %s\n", Show(column).c_str());
  }
  g_folderRecords.ForEach([](const FolderRecord& r) {
    std::printf("folder\n");
    F(folderName);
    F(parentLabel);
    N(level);
    F(parentPath);
  });
  g_mailRecords.ForEach([](const MailRecord& r) {
    std::printf("mail\n");
    F(folderName); F(senderAddress); F(senderName); F(toText); F(subject); F(deliveryTime); F(creationTime);
    F(modificationTime); F(sizeText); F(flagsText); F(priorityText); F(sensitivityText); F(importanceText);
    B(body); F(attachmentList); F(folderPath);
    N(bodyKind); N(recordNumber); N(pstIdentifier);
  });
  g_contactRecords.ForEach([](const ContactRecord& r) {
    std::printf("contact\n");
    F(folderName); F(companyName); F(generation); F(fileUnderName); F(postalAddress); F(title); F(fullName);
    F(customerId); F(mobilePhone); F(hobbies); F(homeAddress); F(surname); F(givenName); F(middleName);
    F(homePhone); F(businessPhone); F(businessFax); F(homeFax); F(languages); F(officeLocation); F(pager);
    F(isdnNumber); F(assistantPhone); F(assistantName); F(profession); F(spouseName); F(companyMainPhone);
    F(homeCity); F(managerName); F(nickname); F(personalHomePage); F(businessHomePage); F(homeCountry);
    F(homePostalCode); F(homeState); F(homeStreet); F(otherCity); F(otherCountry); F(otherState);
    F(otherStreet); F(otherPhone); F(spareText); F(otherPostalCode); F(callbackPhone); F(businessCity);
    F(businessCountry); F(businessState); F(businessStreet); F(businessPostalCode); F(businessAddress);
    F(carPhone); F(department); F(account); F(secondHomePhone); F(secondMobilePhone); F(telex);
    F(radioPhone); F(secondBusinessPhone); F(ttyTddPhone); F(governmentId); F(organizationalId);
    F(freeBusyAddress); F(originalDisplayName); B(body); F(folderPath);
    N(kindCode); N(recordNumber); N(pstIdentifier);
  });
  g_appointmentRecords.ForEach([](const AppointmentRecord& r) {
    std::printf("appointment\n");
    F(folderName); F(endTime); F(location); F(recurrenceText); F(startTime); F(firstPlaceholder);
    F(subjectPlaceholder); F(folderPath);
    N(kindCode); N(recordNumber);
  });
  g_pathRecords.ForEach([](const PathRecord& r) {
    std::printf("path\n");
    F(path);
  });
  std::set<std::string> files;  // in name order, whatever the directory's order
  for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::WorkDir::Path())) {
    if (!entry.is_regular_file()) continue;
    char line[64];
    std::snprintf(line, sizeof line, " %llu %016llx", static_cast<unsigned long long>(entry.file_size()),
                  static_cast<unsigned long long>(FileHash(entry.path())));
    files.insert(std::filesystem::relative(entry.path(), platform::WorkDir::Path()).string() + line);
  }
  for (const auto& file : files) std::printf("file %s\n", file.c_str());
  platform::DeleteDirectoryTree(platform::WorkDir::Path());
  platform::SetDialogs(nullptr);
  ClearRecordLists();
  return result.succeeded ? 0 : 1;
}
