// The parts of a message the header export copies into its record: the one
// body kept, the recipients' names, and the attachments written as files
// under the attachment directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "extract/email_export.h"
#include "extract/export_handle.h"
#include "extract/pff_values.h"

// Keeps one body: HTML first; RTF only where the item file "Message.rtf" can
// be made (embedded e-mails) or when the message has neither HTML nor plain
// text; else plain text. Bodies of any size. HTML is decoded by the message's
// Internet code page (0x3FDE) when we can, else Windows-1252.
int export_handle_export_message_body(export_handle_t* handle, libpff_item_t* message,
                                      const std::u16string& exportPath, MessageScratch& scratch);

// Whether the message has this body, with its size, at a size that can be
// real for the file: one that claims more than the file holds (as stored,
// or past 8 times that once converted) is never read, and counts in
// handle->skipped as an item not read whole.
bool export_handle_body_within(export_handle_t* handle, libpff_item_t* message, pff::Body body, size_t* size);

// Appends "display name ;" for every recipient that has a display name.
// 1, or -1 when libpff cannot give the recipients.
int export_handle_export_recipients(export_handle_t* handle, libpff_item_t* message, MessageScratch& scratch);

// Writes every data attachment as a file (through handle->files) and exports every item attachment
// into a directory of its own, below parentPath (the temporary directory,
// ending in "\") + "Attachments". Each attachment gets a target nobody else
// has: parentPath\Attachments\name, or parentPath\Attachments\~n\name when
// that is taken. Skipped, and counted: a data attachment larger than the PST
// file, past the scan's byte budget or without room on the disk; an item
// attachment nested more than 64 deep, one whose item is already on the
// path of items above it (a loop), and every one past the 1,024th a
// folder's message brings in, all levels together, or past the scan's own
// bound (export_handle_set_pst_size), and every one after the scan met a
// value larger than the file.
// -1 when the attachments cannot be counted or got, or the
// walk is ending: the e-mail export then drops the message. An attachment
// that cannot be written is counted in handle->skipped and leaves no file.
int export_handle_export_attachments(export_handle_t* handle, libpff_item_t* message,
                                     const std::u16string& parentPath, MessageScratch& scratch);

// 1, or -1 when the attachment is skipped: its type unreadable, no target
// free, or its data not written whole (the partial file is removed and the
// attachment not listed).
int export_handle_export_attachment(export_handle_t* handle, libpff_item_t* attachment, int attachmentIndex,
                                    const std::u16string& attachmentDirectory, MessageScratch& scratch);

// Creates one directory (its failure, e.g. because it exists, is ignored).
int export_handle_make_directory(export_handle_t* handle, const std::u16string& path);

// The leaf name an attachment's file takes from a name of the PST, or
// nothing when that name is unusable: the name up to its first zero byte,
// after the file-name rule and then SafeLeafName (platform/safe_names.h).
std::optional<std::u16string> AttachmentLeafName(std::string_view nameUtf8);

namespace testing_hooks {
// Sets the number of embedded items one folder's message may bring in;
// returns the number it replaces.
int SetEmbeddedItemsPerMessage(int n);
}  // namespace testing_hooks
