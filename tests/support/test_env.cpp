#include "tests/support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace testsupport {

ScratchDir::ScratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (c == '/') c = '_';
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("qpm-test-" + name + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info && info->result()->Failed()) return;  // kept for a look
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

EngineTest::EngineTest() {
  if (const char* t = std::getenv("TMPDIR")) {
    hadTmp_ = true;
    oldTmp_ = t;
  }
  setenv("TMPDIR", scratch_.path().c_str(), 1);
  platform::SetDialogs(&dialogs_);
}

EngineTest::~EngineTest() {
  platform::SetDialogs(nullptr);
  if (hadTmp_)
    setenv("TMPDIR", oldTmp_.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

std::u16string U16(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }
std::string U8(const std::u16string& utf16) { return platform::Utf16ToUtf8(utf16); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testsupport
