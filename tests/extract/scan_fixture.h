// Engine tests over PSTs built in code: each test describes its PST with the
// fixture writer, scans it headless and looks at records, rows, tree and the
// files under the working directory.
#pragma once

#include <unistd.h>

#include <filesystem>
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

class ScanTest : public EngineTest {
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
    pst.write(path.string());
    last_ = ScanPstFile(window, U16(path.string()), nullptr, files_);
    return last_.succeeded;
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

}  // namespace testsupport
