// libFuzzer target: a PST file made of the input bytes, scanned and then
// converted whole by the same code quarnel-pst2msg runs (cli::RunPst2Msg
// with the real messaging component), into a private output directory that
// is emptied after every input. The working directory the run makes for
// itself is removed by the run.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/pst2msg.h"
#include "component/messaging_component.h"
#include "extract/export_handle.h"
#include "extract/message_parts.h"
#include "platform/work_dir.h"

namespace {

struct Setup {
  std::filesystem::path input;
  std::filesystem::path output;
  cli::Pst2MsgEnvironment env;

  Setup() {
    char pattern[] = "/tmp/qpm-fuzz-convert-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    const std::filesystem::path dir = made;
    setenv("TMPDIR", made, 1);
    input = dir / "input.pst";
    output = dir / "out";
    env.registerComponent = component::RegisterMessagingComponent;
    // Smaller bounds than a real scan's, so an input that loops is cheap;
    // the bounds' code runs all the same.
    testing_hooks::SetEmbeddedItemsPerMessage(64);
    testing_hooks::SetEmbeddedItemsPerScan(256);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  {
    std::ofstream out(setup.input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::create_directories(setup.output);
  std::ostringstream out, err;
  cli::RunPst2Msg({"--quiet", setup.input.string(), setup.output.string()}, out, err, setup.env);
  // FUZZ_SHOW=1 prints what the run said, to look into one input.
  if (getenv("FUZZ_SHOW")) std::fprintf(stderr, "%s%s", out.str().c_str(), err.str().c_str());
  platform::DeleteDirectoryTree(setup.output);
  return 0;
}
