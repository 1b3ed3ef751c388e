// What every test needs from its surroundings: a private scratch folder of
// its own (TMPDIR points there, so the working directory is the test's), and
// scripted dialogs installed for the duration of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/user_dialogs.h"

namespace testsupport {

// A folder removed at the end of the test unless it failed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Installs ScriptedDialogs and points TMPDIR at a scratch folder.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  ScratchDir scratch_;
  platform::ScriptedDialogs dialogs_;

 private:
  std::string oldTmp_;
  bool hadTmp_ = false;
};

std::u16string U16(const std::string& utf8);
std::string U8(const std::u16string& utf16);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
