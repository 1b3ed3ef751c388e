// Measures quarnel-pst2msg's own work on a large PST (not a test): scan, the
// PST read again message by message, and every call to the component, with a
// stand-in component that answers every call and writes each item's file as
// a few bytes. Prints wall time and peak memory. With the real component
// the figures come from bench_pst2msg.sh instead.
//
//   pst2msg-bench FILE.pst DESTDIR
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/pst2msg.h"
#include "platform/dispatch.h"
#include "platform/messaging_ids.h"
#include "platform/text.h"

namespace {

class Answering : public platform::Dispatch {
 public:
  platform::Variant Invoke(int32_t dispid, platform::InvokeKind kind, std::span<const platform::Variant> args) override {
    namespace m = messaging;
    if (kind == platform::InvokeKind::kPropertyPut || dispid == m::kSetProperty || dispid == m::kSetNamedProperty)
      return {};
    if (dispid == m::kSaveToFile) {
      FILE* f = std::fopen(platform::Utf16ToUtf8(args[0].bstr()).c_str(), "wbx");
      if (!f) throw platform::DispatchError(platform::DispatchError::kFailed, "cannot write");
      std::fputs("MSG", f);
      std::fclose(f);
      return {};
    }
    if (dispid == m::kSaveItem) return {};
    return platform::DispatchPtr(std::make_shared<Answering>());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pst2msg-bench FILE.pst DESTDIR\n";
    return 2;
  }
  platform::ProgIdRegistry::Register(std::u16string(messaging::kSessionProgId),
                                     [] { return std::make_shared<Answering>(); });
  cli::Pst2MsgEnvironment env;
  env.registerComponent = [] { return platform::Status::Ok(); };
  std::ostringstream out, err;
  const auto start = std::chrono::steady_clock::now();
  const int code = cli::RunPst2Msg({"--quiet", argv[1], argv[2]}, out, err, env);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cout << out.str() << "exit " << code << ", wall " << seconds << " s, peak RSS " << usage.ru_maxrss / 1024
            << " MiB\n";
  return code;
}
