// The export of one e-mail: body, attachments and recipients into the
// message's own scratch, then the header texts, the item-list row and the
// mail record.
#pragma once

#include <cstdint>
#include <string>

#include "extract/export_handle.h"

// The working values of the e-mail being exported. Each e-mail, embedded ones
// included, has its own, so an embedded e-mail leaves its outer message's
// values as they were.
struct MessageScratch {
  std::u16string body;
  BodyKind bodyKind = BodyKind::kPlainText;  // also when no body is kept
  std::u16string toText;          // "name ;" per recipient with a display name
  std::u16string attachmentList;  // "path ;" per attachment written
};

// -1 when the handle or path is missing, the attachments cannot be
// exported or the walk is ending; then the message has no row and no record.
int export_handle_export_email(export_handle_t* handle, libpff_item_t* item, const std::u16string& exportPath);

// Reads the header properties, adds the row at the top of the item list and
// appends the mail record with the scratch's texts. 1 whenever the handle is
// present.
int export_handle_export_message_header(export_handle_t* handle, libpff_item_t* item,
                                        const std::u16string& exportPath, const MessageScratch& scratch);
