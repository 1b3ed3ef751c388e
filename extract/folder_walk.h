// The depth-first walk over the PST's folders and the dispatch of each item
// to the export of its kind.
#pragma once

#include <string>

#include "extract/export_handle.h"

int export_handle_export_sub_items(export_handle_t* handle, libpff_item_t* item, const std::u16string& path,
                                   char exportFormat, log_handle_t* log);
