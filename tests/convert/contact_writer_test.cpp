// The contact writer against a recording component: the table of puts in
// order, and a failure that costs one contact only.
#include "convert/contact_writer.h"

#include <gtest/gtest.h>

#include "platform/messaging_ids.h"
#include "tests/convert/recording_component.h"
#include "tests/support/test_env.h"

namespace {

namespace m = messaging;
using convert::ItemOutcome;
using platform::InvokeKind;
using platform::Variant;
using testsupport::RecordedCall;

// Records each reported progress position, in order.
class Positions : public convert::ProgressSink {
 public:
  void SetPosition(int p) override { positions.push_back(p); }
  std::vector<int> positions;
};

// Every field a distinct text, so each put shows which field it took.
std::unique_ptr<ContactRecord> Full() {
  // Fills every field the put table names. The letter advances only when a field is first set, so
  // a field the table names twice keeps one text and its repeats show the same value.
  auto record = std::make_unique<ContactRecord>();
  ContactRecord& r = *record;
  int n = 0;
  for (const auto& put : convert::ContactPutTable()) {
    const std::u16string value = u"v" + std::u16string(1, static_cast<char16_t>(u'A' + n));
    // An entry without a field stands for the body, which is stored through StoreBody.
    if (!put.field)
      r.body = StoreBody(value), ++n;
    else if (!(r.*put.field))
      r.*put.field = value, ++n;
  }
  // This folder path maps to the directory the fixture creates under the output root.
  r.folderPath = u"\\Top-of-Personal-Folders\\Contacts";
  return record;
}

class ContactWriterTest : public testsupport::EngineTest {
 protected:
  // The contact directory is created before Begin runs. writer_ was already constructed from the
  // same root during member initialisation.
  ContactWriterTest() {
    root_ = scratch_.path() / "out";
    std::filesystem::create_directories(root_ / "Top-of-Personal-Folders" / "Contacts");
    writer_.Begin();
  }
  testsupport::RecordingComponent component_;
  Positions progress_;
  std::filesystem::path root_;
  convert::ContactWriter writer_{progress_, scratch_.path() / "out"};
};

TEST_F(ContactWriterTest, PutsTheTableInOrderWithItsRepeats) {
  const auto record = Full();
  const ContactRecord& r = *record;
  const ItemOutcome o = writer_.Write(r, nullptr);
  ASSERT_EQ(o.result, ItemOutcome::Result::kWritten) << o.reason;
  // "vI" is the ninth distinct text, the one put at index 8, which the assertions below tie to the
  // given name. So the file is named from the given name.
  EXPECT_EQ(o.file, root_ / "Top-of-Personal-Folders" / "Contacts" / "vI.msg");

  std::vector<int32_t> puts;
  std::vector<std::u16string> values;
  // Only property puts are collected. A non-text value such as FlagB's is kept as an empty string,
  // so the indices of `values` line up with `expected`.
  for (auto& c : component_.Calls())
    if (c.kind == InvokeKind::kPropertyPut) {
      puts.push_back(c.dispid);
      values.push_back(c.args[0].type() == Variant::Type::kBstr ? c.args[0].bstr() : u"");
    }
  // There are sixty puts. Index 7 takes the second mobile phone and index 49 the body. The pair at
  // 47 and 48 comes again at 50 and 51, and indices 8 to 10 come again at 56 to 58.
  const std::vector<int32_t> expected = {
      0x600400A2, 0x60040051, 0x60040056, 0x600400CC, 0x6004000A, 0x600400BE, 0x600400C8, 0x1F,
      0x6004004D, 0x60040096, 0x60040083, 0x6004000C, 0x6004005B, 0x60040033, 0x60040022, 0x60040012,
      0x60040018, 0x60040016, 0x60040010, 0x6004000E, 0x60040020, 0x600400A4, 0x600400B4, 0x600400B0,
      0x600400AE, 0x600400A8, 0x600400A6, 0x60040067, 0x60040069, 0x60040061, 0x6004001C, 0x600400B8,
      0x6004009E, 0x60040094, 0x60040073, 0x600400CA, 0x6004005F, 0x6004002B, 0x600400C4, 0x600400BC,
      0x60040004, 0x60040006, 0x60040075, 0x600400B6, 0x600400A0, 0x6004006B, 0x6004007B, 0x6004001E,
      0x6004001A, 0xB,        0x6004001E, 0x6004001A, 0x6004006D, 0x60040098, 0x6004002D, 0x60040077,
      0x6004004D, 0x60040096, 0x60040083, 0x41 /* FlagB */};
  EXPECT_EQ(puts, expected);
  // The repeats put the same field's text again.
  EXPECT_EQ(values[50], values[47]);
  EXPECT_EQ(values[56], values[8]);
  EXPECT_EQ(values[8], r.givenName);
  EXPECT_EQ(values[49], BodyText(r.body));
  EXPECT_EQ(values[7], r.secondMobilePhone);

  // Session, then the folder of the contact's directory, its collection, a contact item.
  const auto calls = component_.Calls();
  EXPECT_EQ(calls[0].dispid, m::kInitialiseSession);
  EXPECT_EQ(calls[1].dispid, m::kFolderForPath);
  EXPECT_EQ(testsupport::U8(calls[1].args[0].bstr()), (root_ / "Top-of-Personal-Folders" / "Contacts").string());
  // The fourth call adds the item with kind 2, the kind saved as contacts.
  EXPECT_EQ(calls[3].args, std::vector<Variant>{int32_t{2}});
  EXPECT_EQ(calls.back().dispid, m::kSaveItem);
}

TEST_F(ContactWriterTest, AnEmptyContactCarriesOnlyFlagB) {
  ContactRecord r;
  r.folderPath = u"\\Top-of-Personal-Folders\\Contacts";
  ASSERT_EQ(writer_.Write(r, nullptr).result, ItemOutcome::Result::kWritten);
  int puts = 0;
  // FlagB is the only put, because empty fields are skipped.
  for (auto& c : component_.Calls()) puts += c.kind == InvokeKind::kPropertyPut;
  EXPECT_EQ(puts, 1);
}

TEST_F(ContactWriterTest, AnErrorCostsThatContactOnly) {
  int saves = 0;
  // Fails the third save only. The counter lives in the test, so it counts across all five
  // contacts.
  component_.failWhen = [&](const RecordedCall& c) { return c.dispid == m::kSaveItem && ++saves == 3; };
  std::vector<ItemOutcome::Result> results;
  for (int i = 0; i < 5; ++i) {
    ContactRecord r;
    r.givenName = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    r.folderPath = u"\\Top-of-Personal-Folders\\Contacts";
    results.push_back(writer_.Write(r, nullptr).result);
  }
  using R = ItemOutcome::Result;
  EXPECT_EQ(results, (std::vector<R>{R::kWritten, R::kWritten, R::kFailed, R::kWritten, R::kWritten}));
  writer_.End();
  // One position is recorded per contact, the failed third included, and End reports 0.
  EXPECT_EQ(progress_.positions, (std::vector<int>{0, 1, 2, 3, 4, 0}));
}

}  // namespace
