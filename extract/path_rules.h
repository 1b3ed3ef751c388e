// The naming rules of the walk: how a PST name becomes a component of an
// export path, how export paths become the folder texts of records, and the
// folder levels the tree is built by. Pure text functions, no file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The file-name rule, in place: characters that are unsafe in file names
// (controls, "!\"$%&'*+/:;<>?@\\`~") become "_". Everything else stays.
int export_handle_sanitize_filename(std::u16string& text);

// parent + "\" + the UTF-8 name decoded and put through the file-name rule.
// The name ends at its first zero byte, as a C text would.
int export_handle_create_target_path(const std::u16string& parent, std::string_view nameUtf8, std::u16string* out);

// The folder-text rule: "Deleted Items" and "Top of Personal Folders" get
// hyphens, and every character outside " -./0-9A-Z[\\`a-z" becomes "-" (one
// per character, also for characters outside the BMP).
std::u16string CleanFolderText(std::u16string_view text);

// Replaces every occurrence of `what`, left to right, without rescanning.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view what, std::u16string_view with);

// "Folder%05d" of a 0-based position: Folder00001 for the first. Positions
// past 99,998 get more digits rather than failing the folder.
std::u16string FolderNumberName(int itemIndex);

// What a record keeps of its export path: the text after the last "\" (all
// of it when there is none: ".export" gives the empty text), and the path
// without ".export" after CleanFolderText.
std::u16string FolderNameOf(std::u16string_view exportPath);
std::u16string FolderPathOf(std::u16string_view exportPath);

// The parent's export path without the leading ".export", and the level of a
// folder below it: the number of "\"-separated pieces of that text.
std::u16string ParentPathText(std::u16string_view parentExportPath);
int32_t FolderLevel(std::u16string_view parentPathText);

// True when the path lies under the export base, where nothing is created.
bool IsUnderExportBase(std::u16string_view path);
