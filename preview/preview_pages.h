// The texts of the item previews, built from records: the contact and
// appointment pages, the mail page and its file name, the Attachment header
// text, and the record number read back from the item list. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/records.h"

// Label-and-value lines, one per present field, in the page's fixed order,
// each ending in "<br>". Values are not escaped: they show as HTML.
std::u16string ContactPage(const ContactRecord& record);

// Always the three lines Start, End and Location, each ending in "<BR>";
// an absent field leaves its label alone on the line.
std::u16string AppointmentPage(const AppointmentRecord& record);

// What the preview writes for a mail: the body unchanged, under "temp.html"
// for an HTML body and "temp.txt" for a plain one. An RTF body is shown in a
// readable form (see rtf_body.h): the HTML it encapsulates under
// "temp.html", else its text under "temp.txt"; the record keeps its RTF.
struct MailPage {
  std::u16string fileName;
  std::u16string text;  // the body as read back, or the readable form of an RTF body
};
MailPage MakeMailPage(const MailRecord& record);

// The Attachment text: the attachment list with the working files' directory
// (`tempDir` + "Attachments\", and the "~n\" a same-named attachment's file
// lives under) taken out, so it reads "name ;" per attachment.
std::u16string AttachmentText(std::u16string_view attachmentList, std::u16string_view tempDir);

// The working files' paths of an attachment list ("path ;" each).
std::vector<std::u16string> AttachmentPaths(std::u16string_view attachmentList);

// The record number of a row's number column, read as the C library's wide
// decimal conversion reads it: leading blanks, an optional sign, digits up to
// the first other character; no digits give 0; out of range gives the
// nearest 32-bit value.
int32_t RecordNumberFromText(std::u16string_view text);

// The attachment file a content id names, or an empty text. The record keeps
// file names, not content ids, so a file matches when its name equals the
// id, or the id's part before "@" (image001.png@01D5...), or either of these
// without the file's extension; ASCII case is ignored. The first match wins.
std::u16string ContentIdFile(std::u16string_view contentId, const std::vector<std::u16string>& files);
