// Paths are built as texts with "\" between components, as the engine names
// them; where such a text meets the file system, "\" becomes "/".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path NativePath(std::u16string_view backslashed);

// The inverse, for texts shown to the user or kept in records.
std::u16string BackslashedText(const std::filesystem::path& path);

}  // namespace platform
