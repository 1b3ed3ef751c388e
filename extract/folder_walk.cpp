#include "extract/folder_walk.h"

int export_handle_export_sub_items(export_handle_t* handle, libpff_item_t* item, const std::u16string& path,
                                   char exportFormat, log_handle_t* log) {
  (void)path;
  (void)exportFormat;
  (void)log;
  int count = 0;
  if (libpff_item_get_number_of_sub_items(item, &count, nullptr) != 1) return -1;
  for (int i = 0; i < count; ++i) {
    if (export_handle_should_abort(handle)) return -1;
    libpff_item_t* sub = nullptr;
    if (libpff_item_get_sub_item(item, i, &sub, nullptr) != 1) return -1;
    if (libpff_item_free(&sub, nullptr) != 1) return -1;
  }
  return 1;
}
