// What the fuzz targets that read a whole PST share. The engine opens files
// by path, so each input is written to a file in a private directory, which
// TMPDIR then names, so that whatever else a run writes lands there too.
// (The current directory is left alone: the corpus paths libFuzzer is given
// may be relative to it.)
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "extract/export_handle.h"
#include "extract/message_parts.h"

class PstInput {
 public:
  // A new directory /tmp/qpm-fuzz-<name>-XXXXXX. Also lowers the scan's
  // bounds on embedded items, so an input that loops is cheap and the
  // fuzzer gets on with others; the bounds' code runs all the same.
  explicit PstInput(const std::string& name) {
    std::string pattern = "/tmp/qpm-fuzz-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    setenv("TMPDIR", pattern.c_str(), 1);
    file_ = dir_ / "input.pst";
    testing_hooks::SetEmbeddedItemsPerMessage(64);
    testing_hooks::SetEmbeddedItemsPerScan(256);
  }

  const std::filesystem::path& Dir() const { return dir_; }

  // Writes the input over the last one; returns its path.
  const std::filesystem::path& Write(const uint8_t* data, size_t size) {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file_;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path file_;
};
