// The builder's own conversions, against values from outside sources
// (FILETIMEs as Python's datetime computes them).
#include <gtest/gtest.h>

#include "builder.h"
#include "writer.h"

namespace pstw {
namespace {

TEST(Filetime, MatchesKnownInstants) {
  const struct {
    int y, mo, d, h, mi, s;
    uint64_t filetime;
  } cases[] = {
      {1601, 1, 1, 0, 0, 0, 0},
      {1970, 1, 1, 0, 0, 0, 116444736000000000ull},    // the Unix epoch
      {2000, 2, 29, 12, 0, 0, 125962992000000000ull},  // leap day
      {2024, 1, 15, 9, 30, 0, 133497846000000000ull},
  };
  for (const auto& c : cases) EXPECT_EQ(filetime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.filetime) << c.y;
}

TEST(Utf16, EncodesAllPlanesAndRejectsBrokenUtf8) {
  EXPECT_EQ(utf16le("A"), (Bytes{0x41, 0x00}));
  EXPECT_EQ(utf16le("é"), (Bytes{0xE9, 0x00}));
  EXPECT_EQ(utf16le("€"), (Bytes{0xAC, 0x20}));
  EXPECT_EQ(utf16le("📈"), (Bytes{0x3D, 0xD8, 0xC8, 0xDC}));  // surrogate pair
  EXPECT_THROW(utf16le("\xC3"), std::invalid_argument);
  EXPECT_THROW(utf16le("\xFF"), std::invalid_argument);
}

// Named properties keep their LID as property id unless another name holds
// it already; readers that look up by LID depend on the first rule.
TEST(NamedProperties, UseTheLidAsIdWhileItIsFree) {
  const std::string path = ::testing::TempDir() + "/named-ids.pst";
  PstWriter w(path);
  EXPECT_EQ(w.propertyId({PSETID_Appointment, 0x8208}), 0x8208);
  EXPECT_EQ(w.propertyId({PSETID_Address, 0x8005}), 0x8005);
  EXPECT_EQ(w.propertyId({PSETID_Appointment, 0x8208}), 0x8208);
  EXPECT_EQ(w.propertyId({PSETID_Task, 0x8208}), 0x8000);
  EXPECT_EQ(w.propertyId({PS_PUBLIC_STRINGS, 0x0001}), 0x8001);
  w.finish();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace pstw
