// Late-bound calls: objects answer numbered operations (dispatch ids) with
// typed values, as the messaging component is driven. The caller knows the
// ids; no type information is exchanged.
//
// Objects are reference counted (DispatchPtr); a holder releases its object
// by dropping or replacing the pointer. A failed call throws DispatchError
// with a code and a text; callers decide which failures they catch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// An OLE automation date: days since 30 December 1899 00:00, the fraction the time of day.
struct OleDate {
  double days = 0.0;
  bool operator==(const OleDate&) const = default;
};

// A typed value. Empty stands for an argument left out.
class Variant {
 public:
  enum class Type { kEmpty, kI4, kI8, kBool, kDate, kBstr, kDispatch, kBytes };

  Variant() = default;
  Variant(int32_t v) : value_(v) {}
  Variant(int64_t v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(OleDate v) : value_(v) {}
  Variant(std::u16string v) : value_(std::move(v)) {}
  Variant(const char16_t* v) : value_(std::u16string(v)) {}
  Variant(DispatchPtr v) : value_(std::move(v)) {}
  Variant(std::vector<uint8_t> v) : value_(std::move(v)) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool empty() const { return type() == Type::kEmpty; }

  // Each accessor throws DispatchError (kTypeMismatch) for a value of another type.
  int32_t i4() const;
  int64_t i8() const;  // an I4 widens
  bool boolean() const;
  OleDate date() const;
  const std::u16string& bstr() const;
  const DispatchPtr& dispatch() const;
  const std::vector<uint8_t>& bytes() const;

  bool operator==(const Variant&) const = default;

 private:
  std::variant<std::monostate, int32_t, int64_t, bool, OleDate, std::u16string, DispatchPtr,
               std::vector<uint8_t>>
      value_;
};

class DispatchError : public std::runtime_error {
 public:
  // Codes of the failures every object may raise (values as the platform's HRESULTs).
  static constexpr int32_t kUnknownName = static_cast<int32_t>(0x80020006);     // no such dispatch id
  static constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x80020005);
  static constexpr int32_t kBadParamCount = static_cast<int32_t>(0x8002000E);
  static constexpr int32_t kNotRegistered = static_cast<int32_t>(0x80040154);   // class not registered
  static constexpr int32_t kFailed = static_cast<int32_t>(0x80004005);

  DispatchError(int32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

enum class InvokeKind { kMethod, kPropertyGet, kPropertyPut };

class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // Arguments in the order the operation lists them (not reversed).
  // A property put takes its value as the only argument.
  virtual Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) = 0;

  // Shorthands.
  Variant Call(int32_t dispid, std::initializer_list<Variant> args = {}) {
    return Invoke(dispid, InvokeKind::kMethod, std::span<const Variant>(args.begin(), args.size()));
  }
  Variant Get(int32_t dispid) { return Invoke(dispid, InvokeKind::kPropertyGet, {}); }
  void Put(int32_t dispid, const Variant& value) { Invoke(dispid, InvokeKind::kPropertyPut, std::span(&value, 1)); }
};

// The registry of creatable objects by ProgID: registering stands in for a
// component's set-up step; creating an unregistered ProgID fails with
// kNotRegistered. Thread-safe.
class ProgIdRegistry {
 public:
  using Factory = std::function<DispatchPtr()>;
  static void Register(const std::u16string& progId, Factory factory);
  static void Unregister(const std::u16string& progId);
  static bool IsRegistered(const std::u16string& progId);
  static DispatchPtr Create(const std::u16string& progId);
};

}  // namespace platform
