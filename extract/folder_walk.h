// The depth-first walk over the PST's folders and the dispatch of each item
// to the export of its kind. Paths are export paths: ".export", then "\" and
// each folder's own name; nothing is created under them.
//
// A folder is inserted into the tree (levels 1 to 27) and gets its folder
// record before anything below it; below a folder come all its sub-folders,
// then its messages. A failing folder or item, or one that cannot even be
// got from a damaged file, is skipped by the loop over its siblings, which
// goes on, and counted in the handle's SkippedCounts. The walk fails only when it is told to end (abort or halt) or a
// count cannot be read.
#pragma once

#include <string>

#include "extract/export_handle.h"

int export_handle_export_sub_items(export_handle_t* handle, libpff_item_t* item, const std::u16string& path);

// Damaged tables can list less than a folder holds without any error. The
// folder's own properties tell: one marked as having sub-folders (0x360A)
// that lists none counts as a folder skipped, and messages its content count
// (0x3602) names beyond those listed count as items skipped. Normal folders
// only: a search folder's count is of its search results.
void export_handle_count_hidden(export_handle_t* handle, libpff_item_t* folder);

// Exports one item by its kind. An item whose export fails (or throws) is
// counted in handle->skipped, unless the walk is ending.
int export_handle_export_item(export_handle_t* handle, libpff_item_t* item, int itemIndex,
                              const std::u16string& path);

int export_handle_export_folder(export_handle_t* handle, libpff_item_t* folder, int itemIndex,
                                const std::u16string& parentPath);

int export_handle_export_sub_folders(export_handle_t* handle, libpff_item_t* folder, const std::u16string& path);

int export_handle_export_sub_messages(export_handle_t* handle, libpff_item_t* folder, const std::u16string& path);
