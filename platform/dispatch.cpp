#include "platform/dispatch.h"

#include <map>
#include <mutex>

#include "platform/text.h"

namespace platform {

namespace {

template <class T>
const T& As(const auto& value, const char* what) {
  if (const T* v = std::get_if<T>(&value)) return *v;
  throw DispatchError(DispatchError::kTypeMismatch, std::string("value is not ") + what);
}

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::map<std::u16string, ProgIdRegistry::Factory>& Registry() {
  static std::map<std::u16string, ProgIdRegistry::Factory> r;
  return r;
}

}  // namespace

int32_t Variant::i4() const { return As<int32_t>(value_, "an I4"); }
int64_t Variant::i8() const {
  if (const int32_t* v = std::get_if<int32_t>(&value_)) return *v;
  return As<int64_t>(value_, "an I8");
}
bool Variant::boolean() const { return As<bool>(value_, "a BOOL"); }
OleDate Variant::date() const { return As<OleDate>(value_, "a DATE"); }
const std::u16string& Variant::bstr() const { return As<std::u16string>(value_, "a BSTR"); }
const DispatchPtr& Variant::dispatch() const { return As<DispatchPtr>(value_, "a DISPATCH"); }
const std::vector<uint8_t>& Variant::bytes() const { return As<std::vector<uint8_t>>(value_, "a byte array"); }

void ProgIdRegistry::Register(const std::u16string& progId, Factory factory) {
  std::lock_guard lock(RegistryMutex());
  Registry()[progId] = std::move(factory);
}

void ProgIdRegistry::Unregister(const std::u16string& progId) {
  std::lock_guard lock(RegistryMutex());
  Registry().erase(progId);
}

bool ProgIdRegistry::IsRegistered(const std::u16string& progId) {
  std::lock_guard lock(RegistryMutex());
  return Registry().count(progId) != 0;
}

DispatchPtr ProgIdRegistry::Create(const std::u16string& progId) {
  Factory factory;
  {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(progId);
    if (it == Registry().end())
      throw DispatchError(DispatchError::kNotRegistered, "class not registered: " + Utf16ToUtf8(progId));
    factory = it->second;
  }
  DispatchPtr object = factory();
  if (!object) throw DispatchError(DispatchError::kFailed, "could not create " + Utf16ToUtf8(progId));
  return object;
}

}  // namespace platform
