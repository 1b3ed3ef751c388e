// A PST that carries every kind of thing a conversion must keep, and the
// check of a conversion's output against it by readers independent of our
// code (tests/cli/check_conversion.py: pypff on the PST side; olefile,
// olecfinfo, msgconvert and msgreader on the MSG side).
#pragma once

#include <filesystem>
#include <string>

#include "builder.h"

namespace testsupport {

// Fills `pst` (root, "Top of Personal Folders", Inbox with a subfolder,
// Contacts): mails with plain, HTML (with an inline picture) and RTF
// bodies, To/Cc/Bcc recipients, same-named and by-reference attachments,
// messages embedded
// two deep, transport headers, message ids, flags, a named property, a
// subject with its prefix marker, and a contact.
void BuildRichConversionPst(pstw::PstBuilder& pst);

// Runs the independent check of the MSG files under `outputRoot` against the
// PST at `pst`, built by BuildRichConversionPst. Empty when everything the
// PST carries is in its MSG file; otherwise the differences.
std::string ConversionDifferences(const std::filesystem::path& pst, const std::filesystem::path& outputRoot);

}  // namespace testsupport
