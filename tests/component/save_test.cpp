// Saving: files appear whole or not at all, are never replaced, and report
// the writer's first error; contacts stored in a folder get free names.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <cstring>
#include <set>

#include "component/messaging_component.h"
#include "platform/messaging_ids.h"
#include "tests/component/msg_readers.h"
#include "tests/support/failing_file.h"
#include "tests/support/test_env.h"

namespace {

using platform::DispatchError;
using platform::DispatchPtr;
using testsupport::U16;
namespace fs = std::filesystem;
namespace m = messaging;

// Collects the names of the entries directly in `dir`. They go into a set, so comparisons ignore
// listing order.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Reads the whole file in binary mode, so the bytes are compared exactly.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a session over `maker`, so a test can swap in a failing file maker. With no folder given
// it uses default folder kind 16, otherwise the folder for that path, and it returns that folder's
// item collection.
DispatchPtr Items(platform::FileMaker& maker, const std::u16string& folder = u"") {
  DispatchPtr session = component::CreateSession(maker);
  DispatchPtr f = folder.empty() ? session->Call(m::kDefaultFolderOfKind, {int32_t(16)}).dispatch()
                                 : session->Call(m::kFolderForPath, {folder}).dispatch();
  return f->Get(m::kItemCollection).dispatch();
}

// A typical mail: two recipients, a body, one attachment of 50 KB from a file.
DispatchPtr TypicalMail(const DispatchPtr& items, const fs::path& attachment) {
  DispatchPtr mail = items->Call(m::kAddItemOfKind, {int32_t(0)}).dispatch();
  mail->Put(m::kSubjectText, u"Numbers");
  mail->Put(m::kSenderTextA, u"Ann<ann@example.com>");
  mail->Put(m::kBodyText, std::u16string(3000, u'x'));
  mail->Call(m::kAddRecipient, {u"Bob", u"bob@example.com", u"SMTP", int32_t(1)});
  mail->Call(m::kAddRecipient, {u"Cy", u"cy@example.com", u"SMTP", int32_t(2)});
  mail->Call(m::kAddAttachment, {U16(attachment.string())});
  return mail;
}

// Saves with format code 3. Returns the DispatchError's code, or 0 when the save succeeds.
int32_t SaveError(const DispatchPtr& item, const fs::path& target) {
  try {
    item->Call(m::kSaveToFile, {U16(target.string()), int32_t(3)});
  } catch (const DispatchError& e) {
    return e.code();
  }
  return 0;
}

class SaveTest : public ::testing::Test {
 protected:
  // out_ starts empty, so Listing can show whether a failed save left anything behind. The 50 KB
  // attachment file is shared by every TypicalMail.
  SaveTest() {
    fs::create_directory(out_);
    testsupport::WriteFile(attachment_, std::string(50 * 1024, 'a'));
  }
  testsupport::ScratchDir scratch_;
  // Members are initialised in declaration order, so out_ and attachment_ are built from scratch_
  // after it exists.
  fs::path out_ = scratch_ / "out";
  fs::path attachment_ = scratch_ / "fifty.bin";
};

TEST_F(SaveTest, AWriteThatFailsAfterNBytesLeavesNothingAndReportsTheFailure) {
  // The size of the whole file, from a save that succeeds.
  DispatchPtr whole = TypicalMail(Items(platform::FileMaker::Real()), attachment_);
  // This save uses the real file maker outside out_, only to learn how many bytes a whole save
  // writes.
  whole->Call(m::kSaveToFile, {U16((scratch_ / "whole.msg").string()), int32_t(3)});
  const uint64_t total = fs::file_size(scratch_ / "whole.msg");
  ASSERT_GT(total, 50u * 1024);

  // The failure points are the very start, either side of 512 bytes, halfway, and one byte short
  // of the end. Every one must give disk full and leave out_ empty, even though the maker created
  // the file exactly once.
  for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(511), uint64_t(512), uint64_t(513), total / 2, total - 1}) {
    SCOPED_TRACE(n);
    testsupport::FailingFileMaker maker({.failAfter = n});
    DispatchPtr mail = TypicalMail(Items(maker), attachment_);
    EXPECT_EQ(SaveError(mail, out_ / "numbers.msg"), component::kErrorDiskFull);
    EXPECT_EQ(maker.created(), 1);
    EXPECT_TRUE(Listing(out_).empty());
  }
  // A failure that comes only when the file is closed, of kind I/O error, reports a write fault
  // instead of disk full.
  testsupport::FailingFileMaker closing({.failOnClose = true, .kind = platform::Status::Kind::kIoError});
  EXPECT_EQ(SaveError(TypicalMail(Items(closing), attachment_), out_ / "numbers.msg"), component::kErrorWriteFault);
  EXPECT_TRUE(Listing(out_).empty());
}

TEST_F(SaveTest, AnExistingTargetIsNeverReplaced) {
  const fs::path existing = out_ / "taken.msg";
  testsupport::WriteFile(existing, "keep me");
  const fs::path dangling = out_ / "link.msg";
  // This symlink points at a file that does not exist. Saving through it must fail as an existing
  // file and must not create the link's target.
  fs::create_symlink(scratch_ / "elsewhere.msg", dangling);
  DispatchPtr mail = TypicalMail(Items(platform::FileMaker::Real()), attachment_);
  EXPECT_EQ(SaveError(mail, existing), component::kErrorFileExists);
  EXPECT_EQ(SaveError(mail, dangling), component::kErrorFileExists);
  EXPECT_EQ(Read(existing), "keep me");
  EXPECT_FALSE(fs::exists(scratch_ / "elsewhere.msg"));
  EXPECT_EQ(Listing(out_), (std::set<std::string>{"taken.msg", "link.msg"}));
}

TEST_F(SaveTest, MissingDirectoryOrAttachmentFailsAndLeavesNothing) {
  DispatchPtr mail = TypicalMail(Items(platform::FileMaker::Real()), attachment_);
  // Any nonzero code passes. The missing directory must not be created on the way.
  EXPECT_NE(SaveError(mail, scratch_ / "no-such-dir" / "x.msg"), 0);
  EXPECT_FALSE(fs::exists(scratch_ / "no-such-dir"));
  // The attachment's file is absent, which only fails the save when the save reads it.
  mail->Call(m::kAddAttachment, {U16((scratch_ / "gone.bin").string())});
  EXPECT_NE(SaveError(mail, out_ / "x.msg"), 0);
  EXPECT_TRUE(Listing(out_).empty());
}

TEST_F(SaveTest, AFullFileSystemFailsTheSaveAndLeavesNothing) {
  const fs::path small = scratch_ / "small";
  fs::create_directory(small);
  // Mounting needs privileges; without them the test is skipped rather than failed.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
  // Unmounts when the test body leaves, including after failed assertions.
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount(p.c_str()); }
  } unmount{small};
  // The file is rewritten at 100 KB before TypicalMail adds it, which is larger than the 64 KB
  // file system.
  testsupport::WriteFile(attachment_, std::string(100 * 1024, 'b'));
  DispatchPtr mail = TypicalMail(Items(platform::FileMaker::Real()), attachment_);
  EXPECT_EQ(SaveError(mail, small / "big.msg"), component::kErrorDiskFull);
  EXPECT_TRUE(Listing(small).empty());
  // The space is free again: a small message fits.
  DispatchPtr note = Items(platform::FileMaker::Real())->Call(m::kAddItemOfKind, {int32_t(0)}).dispatch();
  note->Put(m::kSubjectText, u"fits");
  EXPECT_EQ(SaveError(note, small / "small.msg"), 0);
  EXPECT_EQ(Listing(small), (std::set<std::string>{"small.msg"}));
}

TEST_F(SaveTest, ContactsAreNamedFromTheirNamesAndTakeTheNextFreeName) {
  struct Row {
    std::vector<std::pair<int32_t, std::u16string>> puts;
    const char* file;
  } rows[] = {
      {{{m::kContactFullName, u"Jane Doe"}, {m::kContactGivenName, u"J"}}, "Jane Doe.msg"},
      {{{m::kContactFullName, u"Jane Doe"}}, "Jane Doe (2).msg"},
      {{{m::kContactFullName, u"Jane Doe"}}, "Jane Doe (3).msg"},
      {{{m::kContactGivenName, u"Ann"}, {m::kContactSurname, u"Lee"}}, "Ann Lee.msg"},
      {{{m::kContactSurname, u"Solo"}}, "Solo.msg"},
      {{{m::kContactFullName, u"a/b:c?*<x>|\"y\\z"}}, "a_b_c___x_|_y_z.msg"},
      {{{m::kContactFullName, u".."}}, "_.msg"},
      {{{m::kContactFullName, u"Лена 李 🌸"}}, "Лена 李 🌸.msg"},
      {{{m::kContactFullName, u"Ann \u202Egpj.exe\u0085\u2066"}}, "Ann gpj.exe.msg"},
      {{}, "Untitled.msg"},
  };
  DispatchPtr items = Items(platform::FileMaker::Real(), U16(out_.string()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    DispatchPtr contact = items->Call(m::kAddItemOfKind, {int32_t(2)}).dispatch();
    for (const auto& [dispid, value] : row.puts) contact->Put(dispid, value);
    contact->Put(m::kFlagB, true);
    contact->Call(m::kSaveItem);
    EXPECT_TRUE(fs::exists(out_ / row.file));
  }
  // There is one file per row, so no save overwrote another.
  EXPECT_EQ(Listing(out_).size(), std::size(rows));
  EXPECT_EQ(componenttest::StructureFaults(out_ / "Jane Doe (2).msg"), "");

  // File-under is the second choice.
  DispatchPtr filed = items->Call(m::kAddItemOfKind, {int32_t(2)}).dispatch();
  // No full name, given name or surname is set, so this named property alone names the file.
  filed->Call(m::kSetNamedProperty, {u"{00062004-0000-0000-C000-000000000046}", int32_t(0x8005), int32_t(0x1F), u"Lee, Ann"});
  filed->Call(m::kSaveItem);
  EXPECT_TRUE(fs::exists(out_ / "Lee, Ann.msg"));
}

TEST_F(SaveTest, ALongNameIsCutToFitTheFileSystem) {
  DispatchPtr items = Items(platform::FileMaker::Real(), U16(out_.string()));
  DispatchPtr contact = items->Call(m::kAddItemOfKind, {int32_t(2)}).dispatch();
  // 150 characters at three UTF-8 bytes each.
  contact->Put(m::kContactFullName, std::u16string(150, u'\u4e2d'));  // 450 UTF-8 bytes
  contact->Call(m::kSaveItem);
  ASSERT_EQ(Listing(out_).size(), 1u);
  // The cut name, extension included, fits within 255 bytes.
  EXPECT_LE(Listing(out_).begin()->size(), 255u);
}

}  // namespace
