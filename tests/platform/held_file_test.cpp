#include "platform/held_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// What a reader opening the name later gets is the file that was checked,
// even when the path has been given to a named pipe meanwhile (which would
// block that reader's open for ever).
TEST(HeldFile, ItsReopenPathLeadsToTheCheckedFileAfterThePathIsTakenByAPipe) {
  testsupport::ScratchDir dir;
  const fs::path file = dir / "a.pst";
  testsupport::WriteFile(file, "checked contents");
  std::optional<platform::HeldFile> held = platform::HeldFile::Open(file);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Status().st_size, 16);
  char head[7] = {};
  EXPECT_EQ(held->ReadAt(head, 7, 8), 7);
  EXPECT_EQ(std::string(head, 7), "content");
  EXPECT_EQ(held->ReadAt(head, 7, 12), 4) << "short at the end";

  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::rename(dir / "pipe", file);
  EXPECT_NE(held->ReopenPath(), file);
  EXPECT_EQ(testsupport::ReadFile(held->ReopenPath()), "checked contents");

  platform::HeldFile moved = std::move(*held);
  held.reset();
  EXPECT_EQ(testsupport::ReadFile(moved.ReopenPath()), "checked contents") << "still held after a move";
}

TEST(HeldFile, OnlyARegularFileIsHeld) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);  // opened without blocking, then refused
  EXPECT_FALSE(platform::HeldFile::Open(dir / "pipe"));
  EXPECT_FALSE(platform::HeldFile::Open(dir.path()));
  EXPECT_FALSE(platform::HeldFile::Open(dir / "missing"));
  EXPECT_FALSE(platform::HeldFile::Open("/dev/null"));
}

}  // namespace
