// quarnel-pst2msg: usage, exit codes, what it prints, and the tree it makes.
#include "cli/pst2msg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/messaging_ids.h"
#include "tests/convert/recording_component.h"
#include "tests/extract/scan_fixture.h"

namespace {

namespace m = messaging;
using testsupport::RecordedCall;

struct Result {
  int code;
  std::string out, err;
};

class Pst2MsgTest : public testsupport::ScanTest {
 protected:
  Result Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    cli::Pst2MsgEnvironment env;
    env.registerComponent = [] { return platform::Status::Ok(); };  // the recording one is registered
    const int code = cli::RunPst2Msg(args, out, err, env);
    return {code, out.str(), err.str()};
  }
  std::string WritePst(const std::function<void(pstw::Folder&)>& fill) {
    pstw::PstBuilder pst;
    fill(Top(pst));
    const auto path = scratch_ / "in.pst";
    pst.write(path.string());
    return path.string();
  }
  std::string Dest() {
    std::filesystem::create_directories(scratch_ / "dest");
    return (scratch_ / "dest").string();
  }
  testsupport::RecordingComponent component_;
};
INSTANTIATE_SCAN_SUITE(Pst2MsgTest);

TEST_P(Pst2MsgTest, UsageErrorsExitTwo) {
  const std::string dest = Dest();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "Usage: quarnel-pst2msg"},
      {{"only.pst"}, "Usage: quarnel-pst2msg"},
      {{"a.pst", dest, "extra"}, "Usage: quarnel-pst2msg"},
      {{"--bogus", "a.pst", dest}, "unknown option --bogus"},
      {{"a.pst", (scratch_ / "nowhere").string()}, "Saving path doesn't exist"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_P(Pst2MsgTest, HelpExplainsAndExitsZero) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("FILE.pst DESTDIR"), std::string::npos);
  EXPECT_NE(r.out.find("--quiet"), std::string::npos);
}

TEST_P(Pst2MsgTest, AFileThatIsNoPstExitsTwoWithTheEnginesMessage) {
  testsupport::WriteFile(scratch_ / "not.pst", std::string(1024, 'x'));
  const Result r = Run({(scratch_ / "not.pst").string(), Dest()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Please check file use in another proess"), std::string::npos) << r.err;
  const Result gone = Run({(scratch_ / "gone.pst").string(), Dest()});
  EXPECT_EQ(gone.code, 2);
}

TEST_P(Pst2MsgTest, ConvertsEverythingAndExitsZero) {
  const std::string pst = WritePst([](pstw::Folder& top) {
    top.addFolder("Inbox").addMessage().setString(0x0037, "Hello");
    auto& c = top.addFolder("Contacts").addMessage("IPM.Contact");
    c.setString(0x3A06, "Zoe");
  });
  const Result r = Run({"--quiet", pst, Dest()});
  EXPECT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string root;
  std::getline(lines, root);
  EXPECT_EQ(std::filesystem::path(root).parent_path(), Dest());
  EXPECT_EQ(std::filesystem::path(root).filename().string().rfind("Quarnel-PST-to-MSG-", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root) / "Top-of-Personal-Folders" / "Inbox" / "Hello41.msg"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root) / "Top-of-Personal-Folders" / "Contacts" / "Zoe.msg"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root) / "manifest.csv"));
  EXPECT_NE(r.out.find("E-mails written: 1, failed: 0"), std::string::npos);
  EXPECT_NE(r.out.find("Contacts written: 1, failed: 0"), std::string::npos);
  EXPECT_EQ(r.err, "");  // quiet
}

TEST_P(Pst2MsgTest, AFailedItemIsListedWithItsReasonAndExitsOne) {
  const std::string pst = WritePst([](pstw::Folder& top) {
    auto& inbox = top.addFolder("Inbox");
    inbox.addMessage().setString(0x0037, "good");
    inbox.addMessage().setString(0x0037, "bad");
  });
  component_.failWhen = [](const RecordedCall& c) {
    return c.dispid == m::kSubjectText && c.args[0] == platform::Variant(u"bad");
  };
  const Result r = Run({pst, Dest()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("E-mails written: 1, failed: 1"), std::string::npos);
  EXPECT_NE(r.err.find("failed: e-mail \\Top of Personal Folders\\Inbox \"bad\": refused by the component"),
            std::string::npos)
      << r.err;
}

TEST(Pst2MsgBinary, RunsAsAProgram) {
  FILE* p = popen(PST2MSG_BINARY " 2>&1; echo \"exit=$?\"", "r");
  ASSERT_TRUE(p);
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) text += buffer;
  pclose(p);
  EXPECT_NE(text.find("Usage: quarnel-pst2msg"), std::string::npos);
  EXPECT_NE(text.find("exit=2"), std::string::npos);
}

}  // namespace
