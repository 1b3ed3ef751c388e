#include "component/messaging_component.h"

#include "component/item.h"
#include "platform/messaging_ids.h"
#include "platform/native_path.h"

namespace component {

using platform::DispatchError;
using platform::DispatchPtr;
using platform::InvokeKind;
using platform::Variant;

namespace {

class ItemsObject : public platform::Dispatch {
 public:
  ItemsObject(std::filesystem::path folder, platform::FileMaker& maker) : folder_(std::move(folder)), maker_(maker) {}
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    if (kind != InvokeKind::kMethod || dispid != messaging::kAddItemOfKind)
      throw DispatchError(DispatchError::kUnknownName, "item collection has no such operation");
    if (args.size() != 1) throw DispatchError(DispatchError::kBadParamCount, "AddItemOfKind takes one argument");
    const int32_t code = args[0].i4();
    if (code != messaging::kItemKindMail && code != messaging::kItemKindContact)
      throw DispatchError(kErrorInvalidArgument, "item kind " + std::to_string(code) + " is not made here");
    const ItemKind itemKind = code == messaging::kItemKindMail ? ItemKind::kMail : ItemKind::kContact;
    return DispatchPtr(std::make_shared<ItemObject>(NewItemState(itemKind), folder_, maker_));
  }

 private:
  std::filesystem::path folder_;
  platform::FileMaker& maker_;
};

class FolderObject : public platform::Dispatch {
 public:
  FolderObject(std::filesystem::path dir, platform::FileMaker& maker) : dir_(std::move(dir)), maker_(maker) {}
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    if (kind != InvokeKind::kPropertyGet || dispid != messaging::kItemCollection || !args.empty())
      throw DispatchError(DispatchError::kUnknownName, "folder has no such operation");
    return DispatchPtr(std::make_shared<ItemsObject>(dir_, maker_));
  }

 private:
  std::filesystem::path dir_;
  platform::FileMaker& maker_;
};

class SessionObject : public platform::Dispatch {
 public:
  explicit SessionObject(platform::FileMaker& maker) : maker_(maker) {}
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    if (kind != InvokeKind::kMethod) throw DispatchError(DispatchError::kUnknownName, "session has no properties");
    switch (dispid) {
      case messaging::kInitialiseSession:
        if (args.size() > 6) throw DispatchError(DispatchError::kBadParamCount, "InitialiseSession takes six arguments");
        return {};
      case messaging::kDefaultFolderOfKind:
        if (args.size() != 1) throw DispatchError(DispatchError::kBadParamCount, "DefaultFolderOfKind takes one argument");
        if (args[0].i4() != messaging::kDefaultFolderKindForMail)
          throw DispatchError(kErrorInvalidArgument, "no default folder of kind " + std::to_string(args[0].i4()));
        return DispatchPtr(std::make_shared<FolderObject>(std::filesystem::path(), maker_));
      case messaging::kFolderForPath: {
        if (args.size() != 1) throw DispatchError(DispatchError::kBadParamCount, "FolderForPath takes one argument");
        std::filesystem::path dir = platform::NativePath(args[0].bstr());
        if (dir.empty()) throw DispatchError(kErrorInvalidArgument, "empty folder path");
        return DispatchPtr(std::make_shared<FolderObject>(std::move(dir), maker_));
      }
      default: throw DispatchError(DispatchError::kUnknownName, "session has no method " + std::to_string(dispid));
    }
  }

 private:
  platform::FileMaker& maker_;
};

}  // namespace

DispatchPtr CreateSession(platform::FileMaker& maker) { return std::make_shared<SessionObject>(maker); }

platform::Status RegisterMessagingComponent() {
  platform::ProgIdRegistry::Register(std::u16string(messaging::kSessionProgId), [] { return CreateSession(); });
  return platform::Status::Ok();
}

}  // namespace component
