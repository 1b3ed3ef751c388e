// quarnel-pst2msg end to end, with the real messaging component: a PST built
// in code is converted, and the MSG file is read back by olefile
// (dump_msg.py), independent of our writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "cli/pst2msg.h"
#include "component/messaging_component.h"
#include "tests/extract/scan_fixture.h"

namespace {

using testsupport::B;

std::string Dump(const std::filesystem::path& msg) {
  const std::string command = "/usr/bin/python3 " DUMP_MSG_SCRIPT " '" + msg.string() + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

class Pst2MsgEndToEnd : public testsupport::ScanTest {};
INSTANTIATE_SCAN_SUITE(Pst2MsgEndToEnd);

TEST_P(Pst2MsgEndToEnd, EverythingTheMessageCarriedIsInItsMsgFile) {
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  msg.setString(0x0037, "\x01\x05Re: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82: plans");
  msg.setString(0x0C1A, "Ann");
  msg.setString(0x0C1F, "ann@example.com");
  msg.setTime(0x3007, pstw::filetime(2024, 6, 1));
  msg.setTime(0x0039, pstw::filetime(2015, 3, 4, 5, 6, 7) + 1234567);
  msg.setTime(0x0E06, pstw::filetime(2015, 3, 4, 5, 6, 9));
  msg.setString(0x007D, "Received: from a by b");
  msg.setBody("plain body");
  msg.addRecipient("Bob", "bob@example.com", 1);
  msg.addRecipient("Carol", "carol@example.com", 2);
  msg.addRecipient("Dave", "dave@example.com", 3);
  msg.attachFile("report.pdf", B("first report"));
  msg.attachFile("report.pdf", B("second report"));
  auto& inner = msg.addAttachment().embedMessage();
  inner.setString(0x0037, "Inner");
  auto& innermost = inner.addAttachment().embedMessage();
  innermost.setString(0x0037, "Innermost");
  innermost.attachFile("deep.txt", B("deep bytes"));
  const auto path = scratch_ / "e2e.pst";
  pst.write(path.string());
  std::filesystem::create_directories(scratch_ / "dest");

  std::ostringstream out, err;
  cli::Pst2MsgEnvironment env;
  env.registerComponent = component::RegisterMessagingComponent;
  ASSERT_EQ(cli::RunPst2Msg({"--quiet", path.string(), (scratch_ / "dest").string()}, out, err, env), 0) << err.str();
  std::filesystem::path file;
  for (auto& e : std::filesystem::recursive_directory_iterator(scratch_ / "dest"))
    if (e.path().extension() == ".msg") file = e.path();
  ASSERT_FALSE(file.empty());
  const std::string dump = Dump(file);
  const char* expected[] = {
      "\"subject\": \"Re: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82: plans\"",
      "\"sender\": \"Ann\"",
      "\"headers\": \"Received: from a by b\"",
      "\"body\": \"plain body\"",
      "{\"name\": \"Bob\", \"address\": \"bob@example.com\", \"type\": 1}",
      "{\"name\": \"Carol\", \"address\": \"carol@example.com\", \"type\": 2}",
      "{\"name\": \"Dave\", \"address\": \"dave@example.com\", \"type\": 3}",
      "{\"name\": \"report.pdf\", \"size\": 12,",
      "{\"name\": \"report.pdf\", \"size\": 13,",
      "\"subject\": \"Inner\"",
      "\"subject\": \"Innermost\"",
      "{\"name\": \"deep.txt\", \"size\": 10,",
  };
  for (const char* e : expected) EXPECT_NE(dump.find(e), std::string::npos) << e << "\n" << dump;
  // Submit and delivery times exactly as the PST holds them.
  EXPECT_NE(dump.find("\"submit\": " + std::to_string(pstw::filetime(2015, 3, 4, 5, 6, 7) + 1234567)),
            std::string::npos) << dump;
  EXPECT_NE(dump.find("\"delivery\": " + std::to_string(pstw::filetime(2015, 3, 4, 5, 6, 9))), std::string::npos)
      << dump;
}

// Characters outside the Basic Multilingual Plane reach the MSG file whole:
// subject, sender, recipient and attachment name, as an independent reader
// decodes them.
TEST_P(Pst2MsgEndToEnd, SupplementaryCharactersReachTheMsgFileWhole) {
  pstw::PstBuilder pst;
  auto& msg = Top(pst).addFolder("Inbox").addMessage();
  msg.setString(0x0037, "Sales \xF0\x9F\x93\x88 up");
  msg.setString(0x0C1A, "Ann \xF0\x9F\x93\x88");
  msg.setString(0x0C1F, "ann@example.com");
  msg.setBody("body \xF0\x9F\x93\x88");
  msg.addRecipient("Bob \xF0\x9F\x93\x88", "bob@example.com", 1);
  msg.attachFile("chart \xF0\x9F\x93\x88.png", B("png"));
  const auto path = scratch_ / "emoji.pst";
  pst.write(path.string());
  std::filesystem::create_directories(scratch_ / "dest");
  std::ostringstream out, err;
  cli::Pst2MsgEnvironment env;
  env.registerComponent = component::RegisterMessagingComponent;
  ASSERT_EQ(cli::RunPst2Msg({"--quiet", path.string(), (scratch_ / "dest").string()}, out, err, env), 0) << err.str();
  std::filesystem::path file;
  for (auto& e : std::filesystem::recursive_directory_iterator(scratch_ / "dest"))
    if (e.path().extension() == ".msg") file = e.path();
  ASSERT_FALSE(file.empty());
  const std::string dump = Dump(file);
  for (const char* e : {"\"subject\": \"Sales \xF0\x9F\x93\x88 up\"", "\"sender\": \"Ann \xF0\x9F\x93\x88\"",
                        "\"body\": \"body \xF0\x9F\x93\x88\"", "{\"name\": \"Bob \xF0\x9F\x93\x88\", \"address\"",
                        "{\"name\": \"chart \xF0\x9F\x93\x88.png\", \"size\": 3,"})
    EXPECT_NE(dump.find(e), std::string::npos) << e << "\n" << dump;
}

}  // namespace
