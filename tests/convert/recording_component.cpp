#include "tests/convert/recording_component.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/messaging_ids.h"
#include "platform/text.h"

namespace testsupport {

namespace {

namespace m = messaging;
using platform::DispatchError;
using platform::InvokeKind;
using platform::Variant;

RecordingComponent* g_current = nullptr;

class Object : public platform::Dispatch {
 public:
  Object(RecordingComponent* owner, std::string name, std::string directory)
      : owner_(owner), name_(std::move(name)), directory_(std::move(directory)) {}
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    return owner_->Answer(name_, directory_, dispid, kind, args);
  }

 private:
  RecordingComponent* owner_;
  std::string name_;
  std::string directory_;
};

bool WriteNew(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  return ok;
}

}  // namespace

RecordingComponent::RecordingComponent() {
  g_current = this;
  platform::ProgIdRegistry::Register(std::u16string(m::kSessionProgId), [] {
    return std::make_shared<Object>(g_current, g_current->NewName("session"), "");
  });
}

RecordingComponent::~RecordingComponent() {
  platform::ProgIdRegistry::Unregister(std::u16string(m::kSessionProgId));
  g_current = nullptr;
}

std::string RecordingComponent::NewName(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  std::string name = prefix == "session" || prefix == "folder" || prefix == "collection" ? prefix : prefix + std::to_string(++next_);
  objects_.push_back(name);
  return name;
}

std::vector<RecordedCall> RecordingComponent::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordedCall> RecordingComponent::CallsOn(const std::string& object) const {
  std::vector<RecordedCall> out;
  for (auto& c : Calls())
    if (c.object == object) out.push_back(c);
  return out;
}

std::vector<std::string> RecordingComponent::Objects(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& o : objects_)
    if (o.rfind(prefix, 0) == 0) out.push_back(o);
  return out;
}

void RecordingComponent::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

Variant RecordingComponent::Answer(const std::string& object, const std::string& directory, int32_t dispid,
                                   InvokeKind kind, std::span<const Variant> args) {
  RecordedCall call{object, dispid, kind, std::vector<Variant>(args.begin(), args.end())};
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  if (failWhen && failWhen(call)) throw DispatchError(DispatchError::kFailed, "refused by the component");
  auto make = [&](const std::string& prefix, const std::string& dir) -> Variant {
    return platform::DispatchPtr(std::make_shared<Object>(this, NewName(prefix), dir));
  };
  if (object == "session") {
    if (dispid == m::kDefaultFolderOfKind) return make("folder", "");
    if (dispid == m::kFolderForPath) return make("folder", platform::Utf16ToUtf8(args[0].bstr()));
    return {};
  }
  if (object == "folder" && dispid == m::kItemCollection) return make("collection", directory);
  if (object == "collection" && dispid == m::kAddItemOfKind) return make("item", directory);
  if (object.rfind("item", 0) == 0) {
    if (dispid == m::kAddRecipient) return make("recipient", "");
    if (dispid == m::kAddAttachment) return make("attachment", "");
    if (dispid == m::kAddEmbeddedMessage) return make("attachment", "");
    if (dispid == m::kSaveToFile) {
      const std::string path = platform::Utf16ToUtf8(args[0].bstr());
      if (!WriteNew(path, "MSG " + object))
        throw DispatchError(DispatchError::kFailed, "cannot write " + path + ": " + std::to_string(errno));
      return {};
    }
    if (dispid == m::kSaveItem) {
      std::string name = "Contact";
      for (auto& c : CallsOn(object))
        if (c.dispid == m::kContactGivenName && c.kind == InvokeKind::kPropertyPut) name = platform::Utf16ToUtf8(c.args[0].bstr());
      std::string path = directory + "/" + name + ".msg";
      for (int n = 2; !WriteNew(path, "MSG " + object); ++n) {
        if (errno != EEXIST) throw DispatchError(DispatchError::kFailed, "cannot write " + path);
        path = directory + "/" + name + " (" + std::to_string(n) + ").msg";
      }
      return {};
    }
  }
  if (object.rfind("attachment", 0) == 0 && dispid == m::kEmbeddedMessage) return make("item", "");
  return {};
}

Variant PutValue(const std::vector<RecordedCall>& calls, const std::string& object, int32_t dispid) {
  for (auto& c : calls)
    if (c.object == object && c.dispid == dispid && c.kind == platform::InvokeKind::kPropertyPut) return c.args[0];
  return {};
}

}  // namespace testsupport
