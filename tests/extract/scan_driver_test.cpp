#include "extract/scan_driver.h"

#include <gtest/gtest.h>

#include "extract/pst_header.h"
#include "tests/support/fake_scan_window.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testsupport::U16;

namespace {

constexpr char16_t kNotPst[] = u"This is not a valid PST File";
constexpr char16_t kOpenFailed[] =
    u"Please check file use in another proess or File is highly corrupted! Please select another file OR "
    u"contact support team..";

// A 564-byte header with the given magic and content type and nothing valid
// behind it.
std::string Header(const std::string& magic, const std::string& contentType) {
  std::string h(564, '\0');
  h.replace(0, 4, magic);
  h.replace(8, 2, contentType);
  return h;
}

class ScanDriverTest : public testsupport::EngineTest {};

}  // namespace

TEST_F(ScanDriverTest, HeaderCheckRefusesWhatIsNotAPersonalFolderFile) {
  enum class Make { kFile, kNothing, kDirectory };
  struct Case {
    const char* name;
    std::string bytes;
    Make make;
    std::vector<std::u16string> boxes;
  } cases[] = {
      {"offline folders SO", Header("!BDN", "SO"), Make::kFile, {kNotPst, kOpenFailed}},
      {"address book AB", Header("!BDN", "AB"), Make::kFile, {kNotPst, kOpenFailed}},
      {"SM but damaged behind the header", Header("!BDN", "SM"), Make::kFile, {kOpenFailed}},
      {"not !BDN", Header("!BDX", "SM"), Make::kFile, {kOpenFailed}},
      {"content type cut in half", std::string("!BDN\0\0\0\0S", 9), Make::kFile, {kOpenFailed}},
      {"SM header cut short", Header("!BDN", "SM").substr(0, 300), Make::kFile, {kOpenFailed}},
      {"empty", "", Make::kFile, {kOpenFailed}},
      {"missing", "", Make::kNothing, {kOpenFailed}},
      // Unreadable for root as well as for anyone else.
      {"a directory", "", Make::kDirectory, {kOpenFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.ClearRecords();
    const fs::path file = scratch_ / "in.pst";
    fs::remove_all(file);
    if (c.make == Make::kFile) testsupport::WriteFile(file, c.bytes);
    if (c.make == Make::kDirectory) fs::create_directory(file);
    ASSERT_EQ(fs::exists(file), c.make != Make::kNothing);
    if (c.make == Make::kFile) {
      ASSERT_EQ(fs::file_size(file), c.bytes.size());
    }
    testsupport::FakeScanWindow window;
    EXPECT_FALSE(ScanPstFile(window, U16(file.string()), nullptr).succeeded);
    EXPECT_EQ(dialogs_.MessageTexts(), c.boxes);
    EXPECT_EQ(window.Steps(), (std::vector<std::string>{"starting", "failed"}));
    for (const auto& box : dialogs_.Messages()) {
      EXPECT_EQ(box.caption, u"Quarnel RIR id OZE Vorevozeze");
      EXPECT_EQ(box.icon, platform::BoxIcon::Information);
      EXPECT_EQ(box.owner, platform::BoxOwner::None);
      EXPECT_TRUE(box.systemModal);
    }
  }
}

TEST_F(ScanDriverTest, HeaderCheckReadsTheContentTypeLittleEndian) {
  const fs::path file = scratch_ / "h.pst";
  const auto check = [&](const std::string& bytes) {
    testsupport::WriteFile(file, bytes);
    return CheckPstHeader(*platform::HeldFile::Open(file));
  };
  EXPECT_EQ(check(Header("!BDN", "SM")), PstHeaderCheck::Ok);
  EXPECT_EQ(check(Header("!BDN", "MS")), PstHeaderCheck::NotPstFile);
  EXPECT_EQ(check("!BDN\0\0\0\0S"), PstHeaderCheck::NotPff) << "too short";
}
