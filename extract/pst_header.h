// The program's own check of a file's header, made before the PST library
// sees the file.
#pragma once

#include "platform/held_file.h"

enum class PstHeaderCheck {
  Ok,          // "!BDN" and content type "SM": a personal folder file
  NotPff,      // too short, unreadable, or not beginning with "!BDN"
  NotPstFile,  // a PFF file of another kind ("SO" offline folders, "AB" address book, ...)
};

// Only a regular file gets this far (platform::HeldFile opens nothing else),
// and the library then opens the held file itself, never the path again.
PstHeaderCheck CheckPstHeader(const platform::HeldFile& file);
