// quarnel-pst2msg end to end, with the real messaging component: a PST built
// in code is converted, and the MSG files are read back by readers
// independent of our writer and compared with pypff's reading of the PST
// (check_conversion.py).
#include <gtest/gtest.h>

#include <sstream>

#include "cli/pst2msg.h"
#include "component/messaging_component.h"
#include "tests/extract/scan_fixture.h"
#include "tests/support/conversion_fixture.h"

namespace {


class Pst2MsgEndToEnd : public testsupport::ScanTest {};
INSTANTIATE_SCAN_SUITE(Pst2MsgEndToEnd);

// Every message and contact of a PST that holds every kind of content gets
// its MSG file, with everything pypff reads in the PST, as olefile,
// olecfinfo, msgconvert and msgreader read it.
TEST_P(Pst2MsgEndToEnd, IndependentReadersFindInEachMsgFileWhatThePstHolds) {
  pstw::PstBuilder pst;
  testsupport::BuildRichConversionPst(pst);
  const auto path = scratch_ / "rich.pst";
  Write(pst, path);
  const auto dest = scratch_ / "dest";
  std::filesystem::create_directories(dest);

  std::ostringstream out, err;
  cli::Pst2MsgEnvironment env;
  env.registerComponent = component::RegisterMessagingComponent;
  ASSERT_EQ(cli::RunPst2Msg({"--quiet", path.string(), dest.string()}, out, err, env), 0) << err.str();
  std::filesystem::path root = out.str().substr(0, out.str().find('\n'));
  ASSERT_TRUE(std::filesystem::is_directory(root)) << out.str();
  EXPECT_EQ(testsupport::ConversionDifferences(path, root), "");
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
