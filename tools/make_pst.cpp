// make-pst sample|everything|damaged OUT.pst [--ansi]
// make-pst bench OUT.pst [--folders N] [--messages N] [--seed N]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "fixtures.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: make-pst sample|everything|damaged OUT.pst [--ansi]\n"
               "       make-pst bench OUT.pst [--folders N] [--messages N] [--seed N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1], out = argv[2];
  try {
    const auto start = std::chrono::steady_clock::now();
    pstw::WriteStats stats;
    const bool fixture = mode == "sample" || mode == "everything" || mode == "damaged";
    if (fixture && (argc == 3 || (argc == 4 && !std::strcmp(argv[3], "--ansi")))) {
      pstw::PstBuilder b;
      if (argc == 4) b.options().header.format = pstw::Format::Ansi;
      if (mode == "sample")
        pstw::fixtures::sample(b);
      else if (mode == "everything")
        pstw::fixtures::everything(b);
      else
        pstw::fixtures::damaged(b);
      stats = b.write(out);
    } else if (mode == "bench") {
      pstw::fixtures::BenchOptions o;
      for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--folders"))
          o.folders = int(value);
        else if (!std::strcmp(argv[i], "--messages"))
          o.messages = int(value);
        else if (!std::strcmp(argv[i], "--seed"))
          o.seed = uint32_t(value);
        else
          return usage();
        ++i;
      }
      if (o.folders < 1 || o.messages < 0) return usage();
      stats = pstw::fixtures::writeBench(out, o);
    } else {
      return usage();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %llu bytes, %llu blocks, %llu nodes, %.2f s\n", out.c_str(),
                static_cast<unsigned long long>(stats.fileSize), static_cast<unsigned long long>(stats.blocks),
                static_cast<unsigned long long>(stats.nodes), seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-pst: %s\n", e.what());
    return 1;
  }
  return 0;
}
