#include "extract/body_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "extract/records.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using Text = std::optional<std::u16string>;

class BodyStoreTest : public testsupport::EngineTest {
 protected:
  BodyStoreTest() { testing_hooks::SetBodySpillDirectory(scratch_.path().string()); }
  ~BodyStoreTest() override {
    ClearRecordLists();
    testing_hooks::SetBodySpillDirectory("");
  }

  static std::u16string Filler(size_t units, char16_t seed) {
    std::u16string s(units, u'\0');
    for (size_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(seed + i % 977);
    return s;
  }

  BodyStore store_;
};

}  // namespace

TEST_F(BodyStoreTest, BodiesReadBackAsKeptOnEitherSideOfTheSpill) {
  const Text cases[] = {
      std::nullopt,
      u"",
      u"short",
      std::u16string(u"lone \xD800 high and \xDC00 low, pair \xD83D\xDE00"),
      Filler(BodyStore::kFlushUnits - 3, u'a'),  // stays in memory until the next one
      u"across the first write",
      Filler(3 * BodyStore::kFlushUnits + 11, u'\x4e00'),  // larger than a write on its own
      std::nullopt,
      u"",
      u"last, still in memory",
  };
  std::vector<StoredBody> kept;
  for (const Text& c : cases) kept.push_back(store_.Put(c));
  EXPECT_GT(store_.SpilledUnits(), 3 * BodyStore::kFlushUnits);
  EXPECT_LT(store_.MemoryUnits(), BodyStore::kFlushUnits);
  // Twice, as a second conversion of the same scan reads them.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(kept[i].present, cases[i].has_value()) << i;
      EXPECT_EQ(store_.Get(kept[i]), cases[i]) << "body " << i << ", pass " << pass;
    }
}

TEST_F(BodyStoreTest, TheSpillFileHasNoNameAndWithoutOneBodiesStayInMemory) {
  const std::u16string big = Filler(2 * BodyStore::kFlushUnits, u'b');
  const StoredBody spilled = store_.Put(big);
  EXPECT_EQ(store_.SpilledUnits(), big.size());
  EXPECT_TRUE(fs::is_empty(scratch_.path())) << "nothing of the store is visible to others";
  EXPECT_EQ(store_.Get(spilled), big);

  store_.Clear();
  testing_hooks::SetBodySpillDirectory((scratch_.path() / "missing").string());
  const StoredBody kept = store_.Put(big);
  EXPECT_EQ(kept.offset, 0u) << "a cleared store starts again";
  EXPECT_EQ(store_.SpilledUnits(), 0u);
  EXPECT_EQ(store_.MemoryUnits(), big.size());
  EXPECT_EQ(store_.Get(kept), big);
}

TEST_F(BodyStoreTest, AClearedStoreForgetsItsBodies) {
  const StoredBody gone = StoreBody(Filler(BodyStore::kFlushUnits + 5, u'c'));
  AppendMailRecord(MailRecord{});
  ClearRecordLists();
  EXPECT_EQ(g_bodyStore.SpilledUnits() + g_bodyStore.MemoryUnits(), 0u);
  EXPECT_FALSE(BodyText(gone)) << "a body of an earlier scan is not read from the new store";
  const StoredBody fresh = StoreBody(u"new scan");
  EXPECT_EQ(BodyText(fresh), u"new scan");
}

// Readers on other threads (the preview, a conversion) read bodies while the
// scan keeps adding them and the store writes them out.
TEST_F(BodyStoreTest, ReadersOnOtherThreadsSeeEveryBodyHandedOut) {
  constexpr int kBodies = 600;
  std::vector<StoredBody> kept(kBodies);
  std::atomic<int> published{0};
  const auto textOf = [](int i) { return Filler(1000 + (i * 7919) % 5000, static_cast<char16_t>(u'A' + i % 50)); };
  std::thread writer([&] {
    for (int i = 0; i < kBodies; ++i) {
      kept[i] = store_.Put(textOf(i));
      published.store(i + 1, std::memory_order_release);
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&, r] {
      int seen = 0;
      while (seen < kBodies) {
        const int n = published.load(std::memory_order_acquire);
        for (int i = seen; i < n; ++i)
          if (store_.Get(kept[(i * (r + 1)) % n]) != textOf((i * (r + 1)) % n)) ++wrong;
        seen = n;
      }
    });
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(store_.SpilledUnits(), 0u);
}
