// Ready-made PSTs. Each function fills an empty builder; tests that need a
// variant start from one of these or from a fresh PstBuilder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "builder.h"

namespace pstw::fixtures {

// Every feature the scan treats differently: item kinds, odd folder names
// and shapes (30+ levels, 1,000 siblings, unnamed), properties absent or at
// their limits, bodies around 65,000 bytes and of 1 MB, recipients and
// attachments of every kind, embedded messages three deep, contacts and
// appointments with named properties. Used by the reader round-trip tests.
void everything(PstBuilder& b);

// A hierarchy that disagrees with the node index: a sub-folder row naming
// a node that does not exist, a folder whose node names another parent, and
// a contents row naming a missing message. Readers should skip those.
void damaged(PstBuilder& b);

// Hostile values for a message of a fixture. A data attachment, and a plain
// body, that declare `declaredBytes` (rounded up to whole blocks) while the
// file holds one block of them: a data tree naming that block again and
// again. And `count` attachments that each embed the message holding them.
void repeatedBlockAttachment(Message& m, std::string_view name, uint64_t declaredBytes);
void repeatedBlockBody(Message& m, uint64_t declaredBytes);
void selfEmbeddingAttachments(Message& m, int count);

// The realistic mailbox `make-pst sample` writes.
void sample(PstBuilder& b);

struct BenchOptions {
  int folders = 2000;
  int messages = 100000;
  uint32_t seed = 1;
};
// Streams a large PST for benchmarks: realistic body and attachment sizes,
// constant memory per message.
WriteStats writeBench(const std::string& path, const BenchOptions& options);

// Deterministic filler: printable ASCII text with spaces and line breaks.
std::string text(size_t size, uint32_t seed);
// Deterministic filler bytes.
Bytes pattern(size_t size, uint32_t seed);
// A valid RGB PNG of the given size (uncompressed deflate blocks).
Bytes png(int width, int height, uint32_t seed);

// The contact properties the scan reads, all PT_UNICODE.
inline constexpr uint16_t kContactStringIds[] = {
    0x3A16, 0x3A05, 0x3A17, 0x3A4A, 0x3A1C, 0x3A43, 0x3A5D, 0x3A11, 0x3A06, 0x3A44, 0x3A09, 0x3A08,
    0x3A24, 0x3A25, 0x002F, 0x3A19, 0x3A21, 0x3A2D, 0x3A2E, 0x3A30, 0x3A46, 0x3A48, 0x3A57, 0x3A59,
    0x3A4E, 0x3A4F, 0x3A50, 0x3A51, 0x3A5A, 0x3A5B, 0x3A5C, 0x3A5F, 0x3A60, 0x3A62, 0x3A63, 0x3A1F,
    0x3A61, 0x3A02, 0x3A1E, 0x3A18, 0x3A00, 0x3A2F, 0x3A2C, 0x3A1D, 0x3A4B, 0x3A07, 0x3A10, 0x3A13,
};

// Named properties used by contacts and appointments.
inline const Named kFileUnder{PSETID_Address, 0x8005};
inline const Named kAppointmentStart{PSETID_Appointment, 0x820D};
inline const Named kAppointmentEnd{PSETID_Appointment, 0x820E};
inline const Named kLocation{PSETID_Appointment, 0x8208};
inline const Named kRecurrencePattern{PSETID_Appointment, 0x8232};

}  // namespace pstw::fixtures
