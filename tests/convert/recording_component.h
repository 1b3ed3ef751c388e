// A stand-in for the messaging component that records every call (object,
// dispatch id, kind, arguments) and answers as the component's contract
// says: sessions give folders, folders item collections, collections new
// items; SaveToFile writes a small file at the path (never replacing one),
// SaveItem writes "<given name>.msg" in the folder's directory. A failure
// rule makes chosen calls throw, as a component refusing them would.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch.h"

namespace testsupport {

struct RecordedCall {
  std::string object;  // "session", "folder", "collection", "item1", "recipient2", "attachment3", ...
  int32_t dispid = 0;
  platform::InvokeKind kind = platform::InvokeKind::kMethod;
  std::vector<platform::Variant> args;
};

class RecordingComponent : public std::enable_shared_from_this<RecordingComponent> {
 public:
  // Registers the session's ProgID for the life of the object.
  RecordingComponent();
  ~RecordingComponent();

  std::vector<RecordedCall> Calls() const;
  // The calls made on one object, in order.
  std::vector<RecordedCall> CallsOn(const std::string& object) const;
  // Every object whose name starts with `prefix`, in creation order.
  std::vector<std::string> Objects(const std::string& prefix) const;
  void Clear();

  // Throws DispatchError(kFailed) from every call for which it returns true.
  std::function<bool(const RecordedCall&)> failWhen;

  // Internal: objects report here.
  platform::Variant Answer(const std::string& object, const std::string& directory, int32_t dispid,
                           platform::InvokeKind kind, std::span<const platform::Variant> args);
  std::string NewName(const std::string& prefix);

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  std::vector<std::string> objects_;
  int next_ = 0;
};

// The one value a property put gave on `object`, or empty.
platform::Variant PutValue(const std::vector<RecordedCall>& calls, const std::string& object, int32_t dispid);

}  // namespace testsupport
