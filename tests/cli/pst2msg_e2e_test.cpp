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

}  // namespace
