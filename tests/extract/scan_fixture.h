// Engine tests over PSTs built in code: each test describes its PST with the
// fixture writer, scans it headless and looks at records, rows, tree and the
// files under the working directory. Every suite on this fixture runs over
// both kinds of PST, Unicode and ANSI (INSTANTIATE_SCAN_SUITE).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "builder.h"
#include "extract/records.h"
#include "extract/scan_driver.h"
#include "platform/native_path.h"
#include "platform/work_dir.h"
#include "tests/support/fake_scan_window.h"
#include "tests/support/test_env.h"

namespace testsupport {

inline pstw::Bytes B(std::string_view s) { return pstw::Bytes(s.begin(), s.end()); }

class ScanTest : public EngineTest, public ::testing::WithParamInterface<pstw::Format> {
 protected:
  ScanTest() {
    EXPECT_TRUE(platform::WorkDir::Initialize());
    ClearRecordLists();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(scratch_ / "cwd");
    std::filesystem::current_path(scratch_ / "cwd");
  }
  ~ScanTest() override {
    std::filesystem::current_path(oldCwd_);
    ClearRecordLists();
  }

  // Writes the PST and scans it; true when the scan succeeded. The whole
  // result stays in last_; attachment files are made by files_ when set.
  bool Scan(pstw::PstBuilder& pst, FakeScanWindow& window, const std::string& name = "t.pst") {
    const auto path = scratch_ / name;
    Write(pst, path);
    last_ = ScanPstFile(window, U16(path.string()), nullptr, files_);
    return last_.succeeded;
  }

  // Writes the PST in this run's kind.
  void Write(pstw::PstBuilder& pst, const std::filesystem::path& path) {
    pst.options().header.format = GetParam();
    pst.write(path.string());
    std::ifstream in(path, std::ios::binary);
    char header[12] = {};
    in.read(header, sizeof header);
    EXPECT_EQ(header[10], Ansi() ? 14 : 23) << "the header's version: the kind of PST this run scans";
  }
  bool Ansi() const { return GetParam() == pstw::Format::Ansi; }

  // Everything the scan wrote lies under the working directory: nothing in
  // the current directory, nothing beside the PSTs in the scratch directory.
  void ExpectNothingOutsideTheWorkDir() {
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path())) << "nothing in the current directory";
    for (const auto& e : std::filesystem::directory_iterator(scratch_.path())) {
      const auto name = e.path().filename().string();
      EXPECT_TRUE(name == "cwd" || name.ends_with(".pst") || name.starts_with("quarnelpsttomsg-")) << name;
    }
  }
  // A text as this run's PST keeps it: in ANSI files, what Windows-1252
  // lacks reads "?".
  std::u16string Stored(const std::u16string& text) const {
    return Ansi() ? U16(pstw::utf8FromCp1252(pstw::cp1252FromUtf16le(pstw::utf16le(U8(text))))) : text;
  }

  ScanResult last_;
  platform::FileMaker* files_ = nullptr;

  // The usual top of a PST: root > "Top of Personal Folders".
  static pstw::Folder& Top(pstw::PstBuilder& pst) {
    auto& top = pst.root().addFolder("Top of Personal Folders");
    pst.setIpmSubtree(top);
    return top;
  }

  template <class Record>
  static std::vector<const Record*> All(const RecordList<Record>& list) {
    std::vector<const Record*> out;
    list.ForEach([&](const Record& r) { out.push_back(&r); });
    return out;
  }

  static std::filesystem::path AttachmentDir() { return platform::WorkDir::Path() / "Attachments"; }

 private:
  std::filesystem::path oldCwd_;
};

inline std::string FormatName(const ::testing::TestParamInfo<pstw::Format>& info) {
  return info.param == pstw::Format::Ansi ? "Ansi" : "Unicode";
}

}  // namespace testsupport

inline void PrintTo(const SkippedCounts& s, std::ostream* os) {
  *os << s.folders << " folders, " << s.items << " items, " << s.attachments << " attachments";
}

// Runs every TEST_P of `suite` over a Unicode and an ANSI PST.
#define INSTANTIATE_SCAN_SUITE(suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Formats, suite, ::testing::Values(pstw::Format::Unicode, pstw::Format::Ansi), \
                           testsupport::FormatName)
