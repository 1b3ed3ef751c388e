// The program's private working directory, standing in for the user's
// temporary directory: attachments and preview pages are written below it.
//
// Layout: $TMPDIR (or /tmp) / quarnelpsttomsg-<uid> / <pid>-<n> /
// Both levels are created mode 0700 and must be real directories owned by the
// user; a symbolic link or someone else's directory is refused, so nobody can
// redirect what the program writes or deletes. Each running instance has its
// own directory; those of instances that no longer run are removed at start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class WorkDir {
 public:
  // Creates (or re-creates) this process's directory. Returns false and leaves
  // the directory unset when the base is unsafe or cannot be made.
  static bool Initialize(std::string* error = nullptr);

  // Removes the directories of instances that no longer run.
  static void RemoveStale();

  // This instance's directory as a text ending in "\" (GetTempPathW's form),
  // empty before a successful Initialize.
  static std::u16string TempPathText();
  static std::filesystem::path Path();
};

// Removes a directory and everything below it without following symbolic
// links (a link is removed, never its target). True when the directory itself
// is gone at the end. A missing path gives false.
bool DeleteDirectoryTree(const std::filesystem::path& dir);

}  // namespace platform
