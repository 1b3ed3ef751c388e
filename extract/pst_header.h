// The program's own check of a file's header, made before the PST library
// sees the file.
#pragma once

#include <filesystem>

enum class PstHeaderCheck {
  Ok,          // "!BDN" and content type "SM": a personal folder file
  NotPff,      // missing, unreadable, too short, or not beginning with "!BDN"
  NotPstFile,  // a PFF file of another kind ("SO" offline folders, "AB" address book, ...)
};

PstHeaderCheck CheckPstHeader(const std::filesystem::path& path);
