#include "platform/work_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/native_path.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class WorkDirTest : public testsupport::EngineTest {
 protected:
  fs::path Base() const { return scratch_ / ("quarnelpsttomsg-" + std::to_string(getuid())); }
};

mode_t Mode(const fs::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(WorkDirTest, IsPrivateAndPerInstance) {
  ASSERT_TRUE(platform::WorkDir::Initialize());
  const fs::path dir = platform::WorkDir::Path();
  EXPECT_EQ(dir.parent_path(), Base());
  EXPECT_EQ(Mode(Base()), 0700u);
  EXPECT_EQ(Mode(dir), 0700u);
  const std::u16string text = platform::WorkDir::TempPathText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), u'\\');
  EXPECT_EQ(platform::NativePath(text), fs::path(dir.string() + "/"));

  ASSERT_TRUE(platform::WorkDir::Initialize());
  EXPECT_NE(platform::WorkDir::Path(), dir) << "a second instance must not share the directory";
}

TEST_F(WorkDirTest, RefusesABaseThatIsALinkOrShared) {
  const fs::path elsewhere = scratch_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, Base());
  std::string error;
  EXPECT_FALSE(platform::WorkDir::Initialize(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(elsewhere));

  fs::remove(Base());
  fs::create_directory(Base());
  fs::permissions(Base(), fs::perms::all);  // world-writable
  EXPECT_FALSE(platform::WorkDir::Initialize());
}

TEST_F(WorkDirTest, RemovesDirectoriesOfInstancesThatNoLongerRun) {
  ASSERT_TRUE(platform::WorkDir::Initialize());
  const fs::path stale = Base() / "999999999-0";  // no such process
  fs::create_directories(stale / "Attachments");
  std::ofstream(stale / "Attachments" / "a.txt") << "x";
  const fs::path mine = platform::WorkDir::Path();
  platform::WorkDir::RemoveStale();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(mine));
}

TEST_F(WorkDirTest, DeleteDirectoryTreeRemovesNestedContentButNeverFollowsLinks) {
  const fs::path victim = scratch_ / "victim";
  fs::create_directories(victim);
  std::ofstream(victim / "keep.txt") << "precious";

  const fs::path tree = scratch_ / "Attachments";
  fs::create_directories(tree / "sub" / "deeper");
  std::ofstream(tree / "a.txt") << "a";
  std::ofstream(tree / "sub" / "deeper" / "b.txt") << "b";
  fs::create_directory_symlink(victim, tree / "link-to-victim");
  fs::create_symlink(victim / "keep.txt", tree / "sub" / "file-link");

  EXPECT_TRUE(platform::DeleteDirectoryTree(tree));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(victim / "keep.txt"));

  EXPECT_FALSE(platform::DeleteDirectoryTree(tree)) << "a missing path reports failure";

  // The tree itself being a link: the link's target stays.
  fs::create_directory_symlink(victim, tree);
  EXPECT_FALSE(platform::DeleteDirectoryTree(tree));
  EXPECT_TRUE(fs::exists(victim / "keep.txt"));
}

TEST_F(WorkDirTest, DeleteDirectoryTreeAcceptsATrailingSeparator) {
  const fs::path tree = scratch_ / "t";
  fs::create_directories(tree / "x");
  EXPECT_TRUE(platform::DeleteDirectoryTree(fs::path(tree.string() + "/")));
  EXPECT_FALSE(fs::exists(tree));
}
