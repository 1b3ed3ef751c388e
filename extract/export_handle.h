// The engine's context for one scan, and the scan's fixed settings. The
// engine's operations take it first and return 1 for success and -1 for
// failure, as the PST library's own do.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <libpff.h>

#include "extract/records.h"
#include "platform/writable_file.h"

class ScanWindow;
namespace platform {
class PauseGate;
}

// What the walk left out because the file was damaged there (or an item
// could not be exported, or claimed more than the file holds): front ends
// report these instead of losing the items silently. A folder skipped
// counts once, not with what lies below it.
struct SkippedCounts {
  int folders = 0;
  int items = 0;        // e-mails, contacts, appointments (and unknown sub-items),
                        // and bodies left out as larger than the file
  int attachments = 0;  // attachments of a message that itself was kept
  bool operator==(const SkippedCounts&) const = default;
  bool any() const { return folders != 0 || items != 0 || attachments != 0; }
};

inline constexpr char kExportModeItems = 'i';
inline constexpr int kAsciiCodepage = 1252;
// The relative prefix every folder is walked under; nothing is created there.
inline constexpr char16_t kExportBase[] = u".export";

struct export_handle_t {
  char exportMode = kExportModeItems;
  // Set to end the walk at its next check; the walk then fails.
  std::atomic<int> abortFlag{0};

  // Not in the original context: where the walk reports to, and the gate a
  // Stop closes. Both outlive the scan.
  ScanWindow* window = nullptr;
  platform::PauseGate* gate = nullptr;
  // True once the gate has halted the scan: the driver then ends silently.
  bool halted = false;
  // Where attachment files are made; tests hand in one that fails.
  platform::FileMaker* files = &platform::FileMaker::Real();
  SkippedCounts skipped;

  // The tree item last inserted at each level (1..27), as the walk goes.
  std::array<TreeItemHandle, 28> levelItems{};

  // For each attachment name met, the next "~n" subdirectory to try when the
  // name is taken, so same-named attachments do not probe from 1 each time.
  std::unordered_map<std::u16string, int> targetNumbers;

  // How many item attachments deep the export is: a damaged or hostile file
  // could nest messages without end (or in a loop).
  int embeddingDepth = 0;
  // The folder's message and the embedded items being exported below it: an
  // item met again on this path is a loop. Identifiers of embedded items are
  // only unique within their parent, so an item is known by its identifier,
  // its message size (a real embedded message is smaller than its holder)
  // and its number of values together.
  struct EmbeddedKey {
    uint32_t identifier = 0;
    std::optional<uint32_t> messageSize;
    uint32_t values = 0;
    bool operator==(const EmbeddedKey&) const = default;
  };
  std::vector<EmbeddedKey> embeddingPath;
  // How many more embedded items the folder's message being exported, and
  // the whole scan, may bring in. Depth and the path alone do not bound the
  // work: items that share their data can fan out at every level.
  int embeddedItemsLeft = 0;
  int64_t embeddedItemsLeftInScan = INT64_MAX;

  // The size of the PST file, 0 when unknown (no bounds below then). Blocks
  // are stored uncompressed, so no real value is larger than the file: one
  // that says it is comes from a block list naming the same blocks again.
  uint64_t pstSize = 0;
  // Bytes the scan's attachment files may still take, all together.
  uint64_t attachmentBytesLeft = UINT64_MAX;
  // Set once a value larger than the file was met: the file is crafted or
  // badly damaged, and libpff reads such a value whole each time its item
  // is read, so from then on embedded items (copies that may hold it again)
  // are no longer followed.
  bool oversizeSeen = false;
};

// Sets the bounds of a scan of a PST file of `pstSize` bytes: the byte
// budget of its attachment files (the file's size plus 16 MiB) and the
// number of embedded items per scan.
void export_handle_set_pst_size(export_handle_t* handle, uint64_t pstSize);

// True when a value of `size` bytes cannot be real for this file.
// Marks the handle's oversizeSeen when it is.
bool export_handle_value_too_large(export_handle_t* handle, uint64_t size);

namespace testing_hooks {
// Sets the least number of embedded items a scan may bring in (16,384, or
// one per 4 KiB of the file when that is more); returns the one it replaces.
int64_t SetEmbeddedItemsPerScan(int64_t n);
// Runs on the scan's thread each time the walk comes to its gate, before it
// passes; lets a test hold a walk at a known point. Set it only while no scan
// runs; an empty function removes it.
void SetGateHook(std::function<void(const platform::PauseGate&)> hook);
}  // namespace testing_hooks

// Nothing is ever logged: the driver opens its log handle without a file name.
struct log_handle_t {
  FILE* stream = nullptr;
};

int export_handle_initialize(export_handle_t** handle, char exportMode);
int export_handle_free(export_handle_t** handle);
int log_handle_initialize(log_handle_t** handle);
int log_handle_open(log_handle_t* handle, const char* filename);
int log_handle_close(log_handle_t* handle);
int log_handle_free(log_handle_t** handle);

// The item's identifier in the PST, by which a conversion reads it again; 0
// inside an attachment, where an identifier does not name the item in the file.
uint32_t PstIdentifierOf(const export_handle_t* handle, libpff_item_t* item);

// True when the walk must end now: the abort flag is set, or the gate was
// halted (which also sets the flag and marks the handle halted). Waits at the
// gate while a Stop question is open.
bool export_handle_should_abort(export_handle_t* handle);

// Paths are passed as whole texts; their sizes are the texts' own.
int export_handle_export_file(export_handle_t* handle, libpff_file_t* file, const std::u16string& itemsPath);
int export_handle_export_items(export_handle_t* handle, libpff_file_t* file, const std::u16string& path);
