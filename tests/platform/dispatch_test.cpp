#include "platform/dispatch.h"

#include <gtest/gtest.h>

namespace {

using platform::DispatchError;
using platform::InvokeKind;
using platform::Variant;

// Remembers its last put; answers a get with it.
class Echo : public platform::Dispatch {
 public:
  Variant Invoke(int32_t dispid, InvokeKind kind, std::span<const Variant> args) override {
    if (dispid != 1) throw DispatchError(DispatchError::kUnknownName, "no such id");
    if (kind == InvokeKind::kPropertyPut) value_ = args[0];
    return value_;
  }

 private:
  Variant value_;
};

TEST(Variant, AccessorsRefuseOtherTypes) {
  EXPECT_EQ(Variant(int32_t{7}).i4(), 7);
  EXPECT_EQ(Variant(int32_t{7}).i8(), 7) << "an I4 widens";
  EXPECT_EQ(Variant(u"text").bstr(), u"text");
  EXPECT_EQ(Variant(platform::OleDate{40000.5}).date().days, 40000.5);
  EXPECT_TRUE(Variant().empty());
  try {
    (void)Variant(true).bstr();
    FAIL() << "a BOOL read as a BSTR";
  } catch (const DispatchError& e) {
    EXPECT_EQ(e.code(), DispatchError::kTypeMismatch);
  }
}

TEST(ProgIdRegistry, CreatesRegisteredObjectsAndRefusesOthers) {
  const std::u16string id = u"Test.Echo";
  try {
    platform::ProgIdRegistry::Create(id);
    FAIL() << "created before registration";
  } catch (const DispatchError& e) {
    EXPECT_EQ(e.code(), DispatchError::kNotRegistered);
  }
  platform::ProgIdRegistry::Register(id, [] { return std::make_shared<Echo>(); });
  platform::DispatchPtr echo = platform::ProgIdRegistry::Create(id);
  echo->Put(1, Variant(u"kept"));
  EXPECT_EQ(echo->Get(1).bstr(), u"kept");
  EXPECT_THROW(echo->Call(2), DispatchError);
  platform::ProgIdRegistry::Unregister(id);
  EXPECT_FALSE(platform::ProgIdRegistry::IsRegistered(id));
}

}  // namespace
