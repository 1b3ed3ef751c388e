// The PST read again at conversion, read-only, message by message through the
// identifiers the scan recorded. Opened only when the file is the one that
// was scanned (same size, modification time and inode); otherwise, or when
// it is gone, the conversion works from the records alone.
#pragma once

#include <libpff.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "convert/source_message.h"
#include "platform/held_file.h"

namespace convert {

struct PstFingerprint {
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  bool operator==(const PstFingerprint&) const = default;

  // Nothing when the file cannot be looked at.
  static std::optional<PstFingerprint> Of(const std::filesystem::path& path);
  static PstFingerprint Of(const struct stat& status);
};

// Messages are found by walking the folders in the scan's order, as a cursor
// that remembers where each message it passed stands (libpff's own lookup by
// identifier searches the whole item tree each time, which a conversion of
// many messages cannot afford). Reads in the scan's order cost one walk.
class PstSource final : public MessageSource {
 public:
  // Null with `why` set when the file is gone, changed or cannot be opened.
  static std::unique_ptr<PstSource> Open(const std::filesystem::path& path, const PstFingerprint& scanned,
                                         std::string* why);
  // Opens the held file itself (the one a scan is reading).
  static std::unique_ptr<PstSource> Open(const platform::HeldFile& file, std::string* why);
  ~PstSource() override;

  // Not thread-safe: one conversion reads at a time.
  std::shared_ptr<const SourceMessage> Read(uint32_t pstIdentifier) override;

  // Messages nest at most this deep; deeper ones are left out.
  static constexpr int kMaxDepth = 32;
  // One read brings in at most this many embedded messages, all levels
  // together: a damaged or hostile file can make a message hold itself.
  static constexpr int kMaxEmbedded = 1024;

 private:
  struct Walk;
  explicit PstSource(libpff_file_t* file, uint64_t fileSize);
  libpff_file_t* file_;
  uint64_t fileSize_;
  std::unique_ptr<Walk> walk_;
};

// What one read of a message may still bring in: embedded messages, the
// largest value (attachment data or property) that can be real, and the
// bytes of all its values together. Blocks are stored uncompressed, so no
// value is larger than the file, and the values of one message, its embedded
// messages among them, are no more than the file and a margin; a damaged or
// hostile file can still name the same blocks again and again (a message
// that holds itself). Each value counts kEntryCost bytes beyond its own, for
// what keeping it costs: a file of small values has at least 8 bytes of
// it for each. A value past either bound is left out and noted among the
// message's problems.
// Once a value past them was met, embedded messages (copies that may hold it
// again) are no longer read.
struct ReadBounds {
  int embeddedLeft = PstSource::kMaxEmbedded;
  uint64_t largestValue = UINT64_MAX;
  uint64_t bytesLeft = UINT64_MAX;
  bool oversizeSeen = false;
  bool spentNoted = false;  // bytesLeft ran out and the problems say so
  // The margin of bytesLeft over the file's size, as the scan's budget for
  // attachment files has it.
  static constexpr uint64_t kMargin = 16ull << 20;
  static constexpr uint64_t kEntryCost = 128;

  // Takes `size` bytes from bytesLeft; false, marking oversizeSeen, when the
  // value is past either bound.
  bool Take(uint64_t size);
};

// Reads one message item (folder message or embedded) as a SourceMessage.
std::shared_ptr<SourceMessage> ReadSourceMessage(libpff_item_t* message, int depth);
std::shared_ptr<SourceMessage> ReadSourceMessage(libpff_item_t* message, int depth, ReadBounds& bounds);

}  // namespace convert
