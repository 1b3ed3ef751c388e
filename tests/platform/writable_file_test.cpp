#include "platform/writable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/failing_file.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::Status;

TEST(WritableFile, WritesANewOwnerOnlyFileAndNeverAnExistingOneOrALink) {
  testsupport::ScratchDir dir;
  std::unique_ptr<platform::WritableFile> f;
  ASSERT_TRUE(platform::NewWritableFile(dir / "a", &f).ok());
  ASSERT_TRUE(f->Append("hello", 5).ok());
  EXPECT_EQ(f->Size(), 5u);
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(testsupport::ReadFile(dir / "a"), "hello");
  struct stat st {};
  ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(platform::NewWritableFile(dir / "a", &f).kind(), Status::Kind::kExists);
  EXPECT_EQ(testsupport::ReadFile(dir / "a"), "hello") << "left as it was";
  fs::create_symlink(dir / "elsewhere", dir / "link");
  EXPECT_EQ(platform::NewWritableFile(dir / "link", &f).kind(), Status::Kind::kExists);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  EXPECT_EQ(platform::NewWritableFile(dir / "no" / "such", &f).kind(), Status::Kind::kNotFound);
}

TEST(FailingFile, FailsAfterNBytesAndKeepsTheFirstError) {
  testsupport::ScratchDir dir;
  testsupport::FailingFileMaker maker({.failAfter = 7});
  std::unique_ptr<platform::WritableFile> f;
  ASSERT_TRUE(maker.Create(dir / "x", &f).ok());
  EXPECT_TRUE(f->Append("abcd", 4).ok());
  Status s = f->Append("efgh", 4);
  EXPECT_EQ(s.kind(), Status::Kind::kNoSpace);
  EXPECT_FALSE(f->Append("i", 1).ok());
  EXPECT_EQ(f->Close().text(), s.text());
  EXPECT_EQ(testsupport::ReadFile(dir / "x"), "abcdefg");

  testsupport::FailingFileMaker onClose({.failOnClose = true});
  ASSERT_TRUE(onClose.Create(dir / "y", &f).ok());
  EXPECT_TRUE(f->Append("ok", 2).ok());
  EXPECT_FALSE(f->Close().ok());
}

}  // namespace
