// Contacts and appointments become records; neither adds an item-list row
// during the scan.
#pragma once

#include <string>

#include "extract/export_handle.h"

// 1 when the contact record was appended, -1 otherwise.
int export_handle_export_contact(export_handle_t* handle, libpff_item_t* item, const std::u16string& exportPath,
                                 int32_t kindCode);

// Exports the appointment's attachments with a scratch of its own (no
// record lists them), then appends the record. -1 without a record when the
// attachments cannot be exported.
int export_handle_export_appointment(export_handle_t* handle, libpff_item_t* item,
                                     const std::u16string& exportPath, int32_t kindCode);
