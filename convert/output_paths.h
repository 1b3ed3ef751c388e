// Directories of the output tree, made from the scan's folder paths. Every
// folder keeps a directory of its own: nothing is refused or merged, so no
// message loses its place, and nothing lies outside the output root.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace convert {

// root / each "\"-separated component of `folderPath`, each made a safe and
// distinct leaf: "/" and "%" are kept as "%2F" and "%25", "." and ".." as
// "%2E" and "%2E%2E", control characters (and the bidirectional ones) go, and
// a component longer than 255 bytes is cut and given a short hash of its
// whole text. Empty components are skipped. The result never leaves `root`.
std::filesystem::path OutputDirectory(const std::filesystem::path& root, std::u16string_view folderPath);

// Cuts whole characters off the end until the UTF-8 form fits in `bytes`.
std::u16string CutToBytes(std::u16string text, size_t bytes);

}  // namespace convert
