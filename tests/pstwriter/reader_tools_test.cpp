// The fixtures read by the independent tools: pypff (libpff's Python
// binding) against a JSON expectation, readpst (libpst), pffinfo, and a
// structure check of the format rules no reader verifies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "corrupt.h"
#include "expectation.h"
#include "fixtures.h"
#include "test_support.h"

namespace pstw {
namespace {

namespace fs = std::filesystem;
using testing::quote;
using testing::run;

const std::string kPython = PSTW_PYTHON;
const std::string kScripts = PSTW_SCRIPT_DIR;

using Fill = void (*)(PstBuilder&);
struct Fixture {
  Fill fill;
  const char* name;
};

std::string writeFixture(Fill fill, const std::string& name, PstBuilder& b) {
  fill(b);
  std::string path = testing::tempDir(name) + "/" + name + ".pst";
  b.write(path);
  return path;
}

// Large values: a body and an attachment big enough for XXBLOCK data trees,
// and a file longer than the 128 AMaps the header's free map covers, so
// FMap pages appear.
void large(PstBuilder& b) {
  Folder& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  Message& m = top.addFolder("Inbox").addMessage("IPM.Note");
  m.setString(0x0037, "Large values");
  m.setInt32(0x0E07, 1);
  m.setBody(fixtures::text(9 * 1024 * 1024, 11));
  m.attachFile("huge.bin", fixtures::pattern(30 * 1024 * 1024, 12));
}

// Every check that reads the files back runs over both kinds of PST.
class BothFormats : public ::testing::TestWithParam<Format> {
 protected:
  bool ansi() const { return GetParam() == Format::Ansi; }
  std::string tag() const { return ansi() ? "ansi" : "unicode"; }
  // A builder for this kind of file.
  std::unique_ptr<PstBuilder> builder() const {
    auto b = std::make_unique<PstBuilder>();
    b->options().header.format = GetParam();
    return b;
  }
  // A text as the file keeps it, read back as UTF-8: in ANSI files what
  // Windows-1252 lacks is "?".
  std::string stored(const std::string& utf8) const {
    return ansi() ? utf8FromCp1252(cp1252FromUtf16le(utf16le(utf8))) : utf8;
  }
  // The same, where readpst passes the bytes on undecoded: an ANSI file's
  // 8-bit texts of a message whose Internet code page says UTF-8.
  std::string undecoded(const std::string& utf8) const {
    if (!ansi()) return utf8;
    const Bytes b = cp1252FromUtf16le(utf16le(utf8));
    return std::string(b.begin(), b.end());
  }
};

INSTANTIATE_TEST_SUITE_P(Formats, BothFormats, ::testing::Values(Format::Unicode, Format::Ansi),
                         [](const auto& info) { return info.param == Format::Ansi ? "Ansi" : "Unicode"; });

TEST_P(BothFormats, PypffReadsBackEveryFixtureValue) {
  for (auto [fill, name] : {Fixture{fixtures::everything, "everything"}, Fixture{large, "large"}}) {
    auto builder = this->builder();
    PstBuilder& b = *builder;
    const std::string pst = writeFixture(fill, "pypff-" + tag() + "-" + name, b);
    const std::string json = pst + ".json";
    std::ofstream(json) << testing::expectationJson(b);
    std::string out;
    EXPECT_EQ(
        run(quote(kPython) + " " + quote(kScripts + "/check_with_pypff.py") + " " + quote(json) + " " + quote(pst),
            &out),
        0)
        << name << "\n"
        << out;
  }
}

TEST_P(BothFormats, FilesFollowTheNodeDatabaseRules) {
  for (auto [fill, name] :
       {Fixture{fixtures::everything, "everything"}, Fixture{fixtures::damaged, "damaged"}, Fixture{large, "large"}}) {
    auto builder = this->builder();
    PstBuilder& b = *builder;
    const std::string pst = writeFixture(fill, "structure-" + tag() + "-" + name, b);
    std::string out;
    EXPECT_EQ(run(quote(kPython) + " " + quote(kScripts + "/check_structure.py") + " " + quote(pst), &out), 0)
        << name << "\n"
        << out;
  }
}

std::set<std::string> subdirectories(const fs::path& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir))
    if (e.is_directory()) names.insert(e.path().filename().string());
  return names;
}

std::string base64Decode(const std::string& in) {
  std::string out;
  int bits = 0, value = 0;
  for (char c : in) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* p = std::strchr(alphabet, c);
    if (!p || !c) continue;
    value = (value << 6) | int(p - alphabet);
    if ((bits += 6) >= 8) out += char((value >> (bits -= 8)) & 0xFF);
  }
  return out;
}

// Subject headers of readpst's one-file-per-message output.
std::set<std::string> subjects(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.find('-') != std::string::npos) continue;  // attachments
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Subject: ", 0) != 0) continue;
      std::string s = line.substr(9);
      if (!s.empty() && s.back() == '\r') s.pop_back();
      if (s.rfind("=?utf-8?B?", 0) == 0) s = base64Decode(s.substr(10, s.size() - 12));
      out.insert(s);
      break;
    }
  }
  return out;
}

// readpst starts at the store's IPM subtree, names the top by the store's
// display name, leaves out folders without a name, maps '/', '\' and ':'
// to '_', and skips e-mails that carry no e-mail property beyond class and subject.
TEST_P(BothFormats, PffinfoReadsTheKindOfFile) {
  auto builder = this->builder();
  const std::string pst = writeFixture(fixtures::sample, "pffinfo-" + tag(), *builder);
  std::string out;
  ASSERT_EQ(run("pffinfo " + quote(pst), &out), 0) << out;
  EXPECT_NE(out.find(ansi() ? "File type:\t\t32-bit" : "File type:\t\t64-bit"), std::string::npos) << out;
  EXPECT_NE(out.find("Personal Storage Tables (PST)"), std::string::npos) << out;
  EXPECT_NE(out.find("Encryption type:\tnone"), std::string::npos) << out;
}

TEST_P(BothFormats, ReadpstSeesFoldersAndEmails) {
  auto builder = this->builder();
  PstBuilder& b = *builder;
  const std::string pst = writeFixture(fixtures::everything, "readpst-" + tag(), b);
  const fs::path out = testing::tempDir("readpst-out-" + tag());
  std::string log;
  ASSERT_EQ(run("readpst -j 0 -q -S -D -b -o " + quote(out.string()) + " " + quote(pst), &log), 0) << log;
  const fs::path top = out / "Fixture Store";
  EXPECT_EQ(subdirectories(top),
            (std::set<std::string>{"Inbox", "Contacts", "Calendar", "Tasks", "Notes", "Sp_ec_ia?l*Ch_ar\"s<>|",
                                   stored("Café Ünïcode Ωμέγα 日本語"), "Twin", "Twin1", "Deep", "Wide"}));
  fs::path deep = top / "Deep";
  for (int level = 1; level <= 32; ++level) deep /= "Level " + std::to_string(level);
  EXPECT_EQ(subjects(deep), std::set<std::string>{"At the bottom"});
  // Same-named siblings become "Twin" and "Twin1", in no fixed order.
  std::set<std::string> twins = subjects(top / "Twin");
  twins.merge(subjects(top / "Twin1"));
  EXPECT_EQ(twins, (std::set<std::string>{"First twin", "Second twin"}));
  EXPECT_EQ(subjects(top / stored("Café Ünïcode Ωμέγα 日本語")), std::set<std::string>{stored("Grüße 👋")});

  std::set<std::string> got = subjects(top / "Inbox");
  EXPECT_TRUE(got.count(undecoded("Quarterly report – résumé ✓"))) << ::testing::PrintToString(got);
  for (const char* s :
       {"Signed and encrypted", "Body of 64999 characters", "Body of 65000 characters", "Body of 1048576 characters",
        "HTML body as a string", "RTF only", "Forty attachments", "Two hundred recipients"})
    EXPECT_TRUE(got.count(s)) << s;
  // The embedded chain travels inside the first e-mail.
  std::ifstream first(top / "Inbox" / "1");
  std::string mail((std::istreambuf_iterator<char>(first)), {});
  EXPECT_NE(mail.find("Subject: Level 1 message"), std::string::npos);
  EXPECT_NE(mail.find("Subject: Level 2 message"), std::string::npos);
  EXPECT_TRUE(fs::exists(top / "Inbox" / "1-report-2024-Q1 (final).txt"));
}

// pffexport (libpff's own export tool) sees the same tree in the ANSI and
// the Unicode file of one mailbox, and the same texts where Windows-1252
// holds them.
TEST(IndependentReaders, PffexportSeesOneMailboxAlikeInBothFormats) {
  std::map<std::string, std::set<std::string>> trees;
  std::string ansiSubjects;
  for (Format format : {Format::Unicode, Format::Ansi}) {
    const std::string name = format == Format::Ansi ? "ansi" : "unicode";
    PstBuilder b;
    b.options().header.format = format;
    const std::string pst = writeFixture(fixtures::sample, "pffexport-" + name, b);
    const fs::path target = fs::path(testing::tempDir("pffexport-out-" + name)) / "x";
    std::string out;
    ASSERT_EQ(run("pffexport -q -t " + quote(target.string()) + " " + quote(pst), &out), 0) << out;
    const fs::path root = target.string() + ".export";
    for (auto& e : fs::recursive_directory_iterator(root)) trees[name].insert(fs::relative(e.path(), root).string());
    if (format == Format::Ansi) {
      std::ifstream in(root / "Top of Personal Folders" / "Inbox" / "Message00001" / "OutlookHeaders.txt");
      ansiSubjects.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  EXPECT_GT(trees["unicode"].size(), 20u);
  EXPECT_EQ(trees["ansi"], trees["unicode"]);
  EXPECT_NE(ansiSubjects.find("Subject:"), std::string::npos) << ansiSubjects;
}

// The streaming writer behind `make-pst bench`, at a small size.
TEST(IndependentReaders, BenchFileIsComplete) {
  const std::string pst = testing::tempDir("bench") + "/bench.pst";
  fixtures::BenchOptions options;
  options.folders = 25;
  options.messages = 700;
  fixtures::writeBench(pst, options);
  std::string out;
  EXPECT_EQ(run(quote(kPython) + " " + quote(kScripts + "/check_structure.py") + " " + quote(pst), &out), 0) << out;
  const std::string count =
      "import pypff, sys\n"
      "f = pypff.file(); f.open(sys.argv[1])\n"
      "def walk(d):\n"
      "    n = [0, 0]\n"
      "    for s in d.sub_folders:\n"
      "        a, b = walk(s); n[0] += 1 + a; n[1] += s.number_of_sub_messages + b\n"
      "    return n\n"
      "print(*walk(f.root_folder))\n";
  const std::string script = testing::tempDir("bench-count") + "/count.py";
  std::ofstream(script) << count;
  ASSERT_EQ(run(quote(kPython) + " " + quote(script) + " " + quote(pst), &out), 0) << out;
  EXPECT_EQ(out, "26 700\n");  // Top of Personal Folders plus the 25
  const fs::path dir = testing::tempDir("bench-readpst");
  ASSERT_EQ(run("readpst -j 0 -q -S -b -o " + quote(dir.string()) + " " + quote(pst), &out), 0) << out;
  size_t mails = 0;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename().string().find('-') == std::string::npos) ++mails;
  EXPECT_EQ(mails, 700u);
}

// What libpff says about damaged headers, through pffinfo and pypff.
TEST(IndependentReaders, BrokenHeaders) {
  const std::string probe =
      "import pypff, sys\n"
      "f = pypff.file()\n"
      "try:\n"
      "    f.open(sys.argv[1])\n"
      "except OSError:\n"
      "    print('rejected'); sys.exit()\n"
      "print('opened', chr(f.content_type), 'with root' if f.root_folder else 'without root')\n";
  const std::string probePath = testing::tempDir("header-probe") + "/probe.py";
  std::ofstream(probePath) << probe;
  const struct {
    const char* name;
    void (*damage)(const std::string&);
    int pffinfoStatus;
    const char* pffinfoSays;
    const char* pypffSays;
  } cases[] = {
      {"intact", [](const std::string&) {}, 0, "Personal Storage Tables (PST)", "opened p with root"},
      {"content type SO, CRCs fixed", [](const std::string& p) { corrupt::setContentType(p, "SO", true); }, 0,
       "Offline Storage Tables (OST)", "opened o with root"},
      {"content type AB, CRCs fixed", [](const std::string& p) { corrupt::setContentType(p, "AB", true); }, 1,
       "unsupported content type: 0x4241", "rejected"},
      {"content type SO, stale CRCs", [](const std::string& p) { corrupt::setContentType(p, "SO", false); }, 1,
       "Unable to open", "rejected"},
      {"damaged !BDN", corrupt::damageMagic, 1, "Unable to open", "rejected"},
      {"partial CRC wrong", corrupt::damagePartialCrc, 1, "Unable to open", "rejected"},
      {"full CRC wrong", corrupt::damageFullCrc, 1, "Unable to open", "rejected"},
      {"truncated inside the header", [](const std::string& p) { corrupt::truncate(p, 300); }, 1,
       "unable to read file header data", "rejected"},
      {"truncated after the first AMap", [](const std::string& p) { corrupt::truncate(p, 0x6400); }, 0,
       "Personal Storage Tables (PST)", "opened p without root"},
  };
  for (const auto& c : cases) {
    PstBuilder b;
    Folder& top = b.root().addFolder("Top of Personal Folders");
    b.setIpmSubtree(top);
    Message& m = top.addFolder("Inbox").addMessage();
    m.setString(0x0037, "Hello");
    m.setInt32(0x0E07, 1);
    const std::string path = testing::tempDir("header") + "/file.pst";
    b.write(path);
    c.damage(path);
    std::string out;
    EXPECT_EQ(run("pffinfo " + quote(path), &out), c.pffinfoStatus) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.pffinfoSays), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(run(quote(kPython) + " " + quote(probePath) + " " + quote(path), &out), 0) << c.name << "\n" << out;
    EXPECT_EQ(out, std::string(c.pypffSays) + "\n") << c.name;
  }
}

}  // namespace
}  // namespace pstw
