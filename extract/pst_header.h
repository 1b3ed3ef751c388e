// The program's own check of a file's header, made before the PST library
// sees the file.
#pragma once

#include <cstdint>
#include <filesystem>

enum class PstHeaderCheck {
  Ok,          // "!BDN" and content type "SM": a personal folder file
  NotPff,      // missing, not a regular file, unreadable, too short, or not beginning with "!BDN"
  NotPstFile,  // a PFF file of another kind ("SO" offline folders, "AB" address book, ...)
};

// Only a regular file is opened at all (a named pipe or a device would
// block the read or never end), and without blocking. `size` gets the
// file's size when it is given and the check passes.
PstHeaderCheck CheckPstHeader(const std::filesystem::path& path, uint64_t* size = nullptr);
