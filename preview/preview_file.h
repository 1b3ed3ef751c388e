// The preview files "temp.txt" and "temp.html" of the working directory. A
// page is written as UTF-16LE code units, exactly as many as it has, with no
// byte-order mark and no terminator. Qt-free.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The preview file of that name in the working directory ("\"-form), or an
// empty text while there is no working directory: a preview then writes
// nothing rather than a file in whatever directory is current.
std::u16string PreviewFilePath(std::u16string_view fileName);

// Replaces the file's content with `page`. An existing read-only file is made
// writable first; a symbolic link is never followed. False when the file
// cannot be created or written in full.
bool WritePreviewFile(const std::filesystem::path& path, std::u16string_view page);
