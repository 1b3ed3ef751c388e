// Where the conversion reports how far it is: the progress bar position as
// the writers set it (0..100), and each item as it is finished. The window
// carries these to its GUI thread; the headless converter draws a bar.
// Calls come from the thread that runs the conversion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/progress_sink.h"

namespace convert {

// What became of one record.
struct ItemOutcome {
  enum class Kind { kMail, kContact };
  enum class Result { kWritten, kFailed, kEmbedded };  // embedded: carried inside its parent's MSG
  Kind kind = Kind::kMail;
  Result result = Result::kFailed;
  std::string reason;                // why it failed; notes on a written item (parts unreadable)
  std::filesystem::path file;        // the MSG file, when written
  // For the manifest. The folder path holds the folders' names as the PST
  // has them when the message was read from it, else the record's path.
  std::u16string folderPath;
  std::u16string subject;
  std::u16string sender;
  std::optional<uint64_t> submitTime;  // FILETIME
  int32_t recordNumber = 0;
};

// The bar's position (SetPosition, as the scan reports it), and each finished item.
class ProgressSink : public platform::ProgressSink {
 public:
  virtual void ItemFinished(const ItemOutcome& /*outcome*/) {}
};

// A sink that shows nothing.
class NullProgressSink : public ProgressSink {
 public:
  void SetPosition(int) override {}
};

}  // namespace convert
