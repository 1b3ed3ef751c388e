#include "tests/support/failing_file.h"

#include <algorithm>

namespace testsupport {

class FailingFile final : public platform::WritableFile {
 public:
  FailingFile(FailingFileMaker* maker, std::unique_ptr<platform::WritableFile> real)
      : maker_(maker), real_(std::move(real)) {}

  platform::Status Append(const void* data, size_t size) override {
    if (!errors_.ok()) return errors_.status();
    const uint64_t room = maker_->plan_.failAfter - std::min(maker_->plan_.failAfter, maker_->written_);
    const size_t now = static_cast<size_t>(std::min<uint64_t>(room, size));
    if (now > 0 && !errors_.Keep(real_->Append(data, now))) return errors_.status();
    maker_->written_ += now;
    if (now < size) errors_.Keep(platform::Status::Error(maker_->plan_.kind, "injected write failure"));
    return errors_.status();
  }

  platform::Status Close() override {
    errors_.Keep(real_->Close());
    if (maker_->plan_.failOnClose) errors_.Keep(platform::Status::Error(maker_->plan_.kind, "injected close failure"));
    return errors_.status();
  }

  uint64_t Size() const override { return real_->Size(); }

 private:
  FailingFileMaker* maker_;
  std::unique_ptr<platform::WritableFile> real_;
  platform::FirstError errors_;
};

platform::Status FailingFileMaker::Create(const std::filesystem::path& path,
                                          std::unique_ptr<platform::WritableFile>* file) {
  std::unique_ptr<platform::WritableFile> real;
  platform::Status s = platform::NewWritableFile(path, &real);
  if (!s.ok()) return s;
  ++created_;
  *file = std::make_unique<FailingFile>(this, std::move(real));
  return platform::Status::Ok();
}

}  // namespace testsupport
