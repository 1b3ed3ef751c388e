// Results of operations that can fail, as values: a kind that says how to
// react, and a text for the user. Writers that go on after a failure keep the
// first one (FirstError) and report it when they finish.
#pragma once

#include <string>
#include <utility>

namespace platform {

class Status {
 public:
  enum class Kind {
    kOk,
    kIoError,          // reading or writing failed
    kNoSpace,          // the disk is full
    kExists,           // the target is already there; nothing was replaced
    kNotFound,
    kInvalidArgument,  // the caller gave something unusable
    kCorrupt,          // the input is damaged
    kUnsupported,
  };

  Status() = default;
  static Status Ok() { return {}; }
  static Status Error(Kind kind, std::string text) { return Status(kind, std::move(text)); }
  // An error from errno after a failed call; `what` names the operation and its object.
  static Status FromErrno(int error, const std::string& what);

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  Status(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_ = Kind::kOk;
  std::string text_;
};

// Keeps the first error it is given; later ones are dropped.
class FirstError {
 public:
  // Returns whether `s` was ok, so callers can write `if (!errors.Keep(...)) return;`.
  bool Keep(const Status& s) {
    if (!s.ok() && first_.ok()) first_ = s;
    return s.ok();
  }
  bool ok() const { return first_.ok(); }
  const Status& status() const { return first_; }

 private:
  Status first_;
};

}  // namespace platform
