// libFuzzer target: a PST file made of the input bytes, scanned and then
// converted whole by the same code quarnel-pst2msg runs (cli::RunPst2Msg
// with the real messaging component), into a private output directory that
// is emptied after every input. The working directory the run makes for
// itself is removed by the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/pst2msg.h"
#include "component/messaging_component.h"
#include "platform/work_dir.h"
#include "tests/fuzz/pst_input.h"

namespace {

struct Setup {
  PstInput input{"convert"};
  std::filesystem::path output = input.Dir() / "out";
  cli::Pst2MsgEnvironment env;

  Setup() { env.registerComponent = component::RegisterMessagingComponent; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  const std::filesystem::path& file = setup.input.Write(data, size);
  std::filesystem::create_directories(setup.output);
  std::ostringstream out, err;
  cli::RunPst2Msg({"--quiet", file.string(), setup.output.string()}, out, err, setup.env);
  // FUZZ_SHOW=1 prints what the run said, to look into one input.
  if (getenv("FUZZ_SHOW")) std::fprintf(stderr, "%s%s", out.str().c_str(), err.str().c_str());
  platform::DeleteDirectoryTree(setup.output);
  return 0;
}
