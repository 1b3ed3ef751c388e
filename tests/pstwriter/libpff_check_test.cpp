// Writes fixtures with the builder and reads them back with libpff, the
// library the product uses: every folder, item, property, body, recipient
// and attachment the builder put in must come back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "fixtures.h"
#include "pff_reader.h"
#include "test_support.h"

namespace pstw {
namespace {

using pff::entry;
using pff::Item;

std::string describe(uint16_t id, uint16_t type) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04X%04X", id, type);
  return buf;
}

// Every property of the bag, read from record set `set` of the item.
void expectProperties(libpff_item_t* item, int set, const PropertyBag& bag, const std::string& where) {
  for (const auto& [id, v] : bag.byId()) {
    auto got = entry(item, set, id, v.type);
    ASSERT_TRUE(got) << where << ": property " << describe(id, v.type) << " missing";
    EXPECT_EQ(*got, v.data) << where << ": property " << describe(id, v.type);
  }
  // Named properties come back under their LID through the name-to-id map.
  for (const auto& [name, v] : bag.byName()) {
    auto got = entry(item, set, name.lid, v.type);
    ASSERT_TRUE(got) << where << ": named property " << std::hex << name.lid << " missing";
    EXPECT_EQ(*got, v.data) << where << ": named property " << std::hex << name.lid;
  }
}

void expectMessage(libpff_item_t* item, const Message& m, const std::string& where);

// Nothing beyond what the bag holds: absent properties stay absent.
void expectEntryCount(libpff_item_t* item, const PropertyBag& bag, const std::string& where) {
  libpff_error_t* e = nullptr;
  int count = 0;
  ASSERT_EQ(libpff_item_get_number_of_entries(item, (uint32_t*)&count, &e), 1) << pff::takeError(e);
  EXPECT_EQ(size_t(count), bag.byId().size() + bag.byName().size()) << where;
}

void expectAttachments(libpff_item_t* item, const Message& m, const std::string& where) {
  libpff_error_t* e = nullptr;
  int count = 0;
  ASSERT_EQ(libpff_message_get_number_of_attachments(item, &count, &e), 1) << pff::takeError(e);
  ASSERT_EQ(size_t(count), m.attachments().size()) << where;
  for (int i = 0; i < count; ++i) {
    const Attachment& a = m.attachments()[size_t(i)];
    const std::string at = where + " / attachment " + std::to_string(i);
    Item att;
    ASSERT_EQ(libpff_message_get_attachment(item, i, att.out(), &e), 1) << pff::takeError(e);
    expectProperties(att.get(), 0, a, at);
    if (!a.embedded()) expectEntryCount(att.get(), a, at);
    int type = 0;
    const Value* method = a.find(0x3705);
    if (method && method->data[0] == 4) {
      // libpff knows no "by reference only" attachments.
      EXPECT_EQ(libpff_attachment_get_type(att.get(), &type, &e), -1) << at;
      pff::takeError(e);
      continue;
    }
    ASSERT_EQ(libpff_attachment_get_type(att.get(), &type, &e), 1) << pff::takeError(e);
    if (const Message* inner = a.embedded()) {
      ASSERT_EQ(type, LIBPFF_ATTACHMENT_TYPE_ITEM) << at;
      Item innerItem;
      ASSERT_EQ(libpff_attachment_get_item(att.get(), innerItem.out(), &e), 1) << pff::takeError(e);
      expectMessage(innerItem.get(), *inner, at + " / embedded");
    } else if (const Value* data = a.find(0x3701)) {
      ASSERT_EQ(type, LIBPFF_ATTACHMENT_TYPE_DATA) << at;
      size64_t size = 0;
      ASSERT_EQ(libpff_attachment_get_data_size(att.get(), &size, &e), 1) << pff::takeError(e);
      ASSERT_EQ(size, data->data.size()) << at;
      std::vector<uint8_t> got(size);
      if (size) {
        ASSERT_EQ(libpff_attachment_data_read_buffer(att.get(), got.data(), got.size(), &e), ssize_t(size))
            << pff::takeError(e);
      }
      EXPECT_EQ(got, data->data) << at;
    } else {
      EXPECT_EQ(type, LIBPFF_ATTACHMENT_TYPE_REFERENCE) << at;
    }
  }
}

void expectMessage(libpff_item_t* item, const Message& m, const std::string& where) {
  expectProperties(item, 0, m, where);
  expectEntryCount(item, m, where);
  libpff_error_t* e = nullptr;
  Item recipients;
  int found = libpff_message_get_recipients(item, recipients.out(), &e);
  ASSERT_NE(found, -1) << pff::takeError(e);
  int sets = 0;
  if (found == 1) {
    ASSERT_EQ(libpff_item_get_number_of_record_sets(recipients.get(), &sets, &e), 1);
  }
  ASSERT_EQ(size_t(sets), m.recipients().size()) << where;
  for (int i = 0; i < sets; ++i) {
    const Recipient& r = m.recipients()[size_t(i)];
    const std::string at = where + " / recipient " + std::to_string(i);
    expectProperties(recipients.get(), i, r, at);
    // libpff does not read the table's cell existence bits: a cell the
    // row leaves out comes back as an empty value.
    for (uint16_t id : {0x3001, 0x5FF6, 0x3003}) {
      if (!r.find(id)) {
        EXPECT_EQ(entry(recipients.get(), i, id, PT_UNICODE).value_or(Bytes{1}), Bytes{})
            << at << ": " << std::hex << id;
      }
    }
  }
  expectAttachments(item, m, where);
}

void expectFolder(libpff_item_t* item, const Folder& f, const std::string& where) {
  libpff_error_t* e = nullptr;
  expectProperties(item, 0, f.props(), where);
  if (!f.props().find(0x3001)) {
    EXPECT_FALSE(entry(item, 0, 0x3001, PT_UNICODE)) << where << ": name should be absent";
  }

  int messages = 0, folders = 0, associated = 0;
  ASSERT_EQ(libpff_folder_get_number_of_sub_messages(item, &messages, &e), 1) << pff::takeError(e);
  ASSERT_EQ(size_t(messages), f.messages().size()) << where;
  for (int i = 0; i < messages; ++i) {
    Item m;
    ASSERT_EQ(libpff_folder_get_sub_message(item, i, m.out(), &e), 1) << pff::takeError(e);
    uint32_t id = 0;
    libpff_item_get_identifier(m.get(), &id, &e);
    EXPECT_EQ(id, f.messageNids()[size_t(i)]) << where;
    expectMessage(m.get(), f.messages()[size_t(i)], where + " / message " + std::to_string(i));
  }
  ASSERT_EQ(libpff_folder_get_number_of_sub_associated_contents(item, &associated, &e), 1) << pff::takeError(e);
  ASSERT_EQ(size_t(associated), f.associatedMessages().size()) << where;
  for (int i = 0; i < associated; ++i) {
    Item m;
    ASSERT_EQ(libpff_folder_get_sub_associated_content(item, i, m.out(), &e), 1) << pff::takeError(e);
    expectMessage(m.get(), f.associatedMessages()[size_t(i)], where + " / associated " + std::to_string(i));
  }
  ASSERT_EQ(libpff_folder_get_number_of_sub_folders(item, &folders, &e), 1) << pff::takeError(e);
  ASSERT_EQ(size_t(folders), f.folders().size()) << where;
  for (int i = 0; i < folders; ++i) {
    Item sub;
    ASSERT_EQ(libpff_folder_get_sub_folder(item, i, sub.out(), &e), 1) << pff::takeError(e);
    uint32_t id = 0;
    libpff_item_get_identifier(sub.get(), &id, &e);
    EXPECT_EQ(id, f.folders()[size_t(i)].nid()) << where;
    expectFolder(sub.get(), f.folders()[size_t(i)], where + " / " + std::to_string(i));
  }
}

// Finds a message by subject anywhere below `f`.
const Message* findMessage(const Folder& f, std::string_view subject, std::vector<int>* path) {
  auto want = utf16le(subject);
  for (size_t i = 0; i < f.messages().size(); ++i) {
    const Value* s = f.messages()[i].find(0x0037);
    if (s && s->data == want) {
      path->push_back(-1 - int(i));
      return &f.messages()[i];
    }
  }
  for (size_t i = 0; i < f.folders().size(); ++i) {
    path->push_back(int(i));
    if (auto m = findMessage(f.folders()[i], subject, path)) return m;
    path->pop_back();
  }
  return nullptr;
}

// UTF-16LE bytes as libpff returns them, trailing zero bytes trimmed like
// pff::body() does.
std::string utf16String(std::string_view utf8) {
  Bytes b = utf16le(utf8);
  while (!b.empty() && b.back() == 0) b.pop_back();
  return std::string(b.begin(), b.end());
}

class EverythingPst : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    builder_ = new PstBuilder;
    fixtures::everything(*builder_);
    path_ = new std::string(testing::tempDir("libpff") + "/everything.pst");
    builder_->write(*path_);
  }
  static void TearDownTestSuite() {
    delete builder_;
    delete path_;
  }

  // The libpff item for the message with this subject.
  Item openMessage(pff::File& file, std::string_view subject, const Message** m) {
    std::vector<int> path;
    *m = findMessage(builder_->root(), subject, &path);
    EXPECT_NE(*m, nullptr) << subject;
    libpff_error_t* e = nullptr;
    Item cur;
    EXPECT_EQ(libpff_file_get_root_folder(file.get(), cur.out(), &e), 1) << pff::takeError(e);
    for (int step : path) {
      Item next;
      if (step >= 0) {
        EXPECT_EQ(libpff_folder_get_sub_folder(cur.get(), step, next.out(), &e), 1);
      } else {
        EXPECT_EQ(libpff_folder_get_sub_message(cur.get(), -1 - step, next.out(), &e), 1);
      }
      cur = std::move(next);
    }
    return cur;
  }

  static PstBuilder* builder_;
  static std::string* path_;
};
PstBuilder* EverythingPst::builder_ = nullptr;
std::string* EverythingPst::path_ = nullptr;

TEST_F(EverythingPst, LibpffReadsBackEveryFolderItemAndProperty) {
  pff::File file(*path_);
  libpff_error_t* e = nullptr;
  Item root;
  ASSERT_EQ(libpff_file_get_root_folder(file.get(), root.out(), &e), 1) << pff::takeError(e);
  uint32_t id = 0;
  libpff_item_get_identifier(root.get(), &id, &e);
  EXPECT_EQ(id, kNidRootFolder);
  expectFolder(root.get(), builder_->root(), "root");

  Item store;
  ASSERT_EQ(libpff_file_get_message_store(file.get(), store.out(), &e), 1) << pff::takeError(e);
  EXPECT_EQ(entry(store.get(), 0, 0x3001, PT_UNICODE), utf16le("Fixture Store"));
}

TEST_F(EverythingPst, ItemKindsFollowTheMessageClass) {
  const struct {
    const char* subject;
    uint8_t type;
  } cases[] = {
      {"Quarterly report – résumé ✓", LIBPFF_ITEM_TYPE_EMAIL},
      {"Signed and encrypted", LIBPFF_ITEM_TYPE_EMAIL_SMIME},
      {"Jane Doe", LIBPFF_ITEM_TYPE_CONTACT},
      {"Planning meeting", LIBPFF_ITEM_TYPE_APPOINTMENT},
      {"File the taxes", LIBPFF_ITEM_TYPE_TASK},
      {"Buy milk", LIBPFF_ITEM_TYPE_NOTE},
      {"Directly under the root folder", LIBPFF_ITEM_TYPE_EMAIL},
  };
  pff::File file(*path_);
  for (const auto& c : cases) {
    const Message* m = nullptr;
    Item item = openMessage(file, c.subject, &m);
    uint8_t type = 0;
    libpff_error_t* e = nullptr;
    ASSERT_EQ(libpff_item_get_type(item.get(), &type, &e), 1) << pff::takeError(e);
    EXPECT_EQ(type, c.type) << c.subject;
  }
}

TEST_F(EverythingPst, BodiesDecodeThroughLibpff) {
  const struct {
    std::string subject;
    std::optional<std::string> plain, html, rtf;
  } cases[] = {
      {"Body of 64999 characters", fixtures::text(64999, 64999), std::nullopt, std::nullopt},
      {"Body of 65000 characters", fixtures::text(65000, 65000), std::nullopt, std::nullopt},
      {"Body of 1048576 characters", fixtures::text(1048576, 1048576), std::nullopt, std::nullopt},
      {"Quarterly report – résumé ✓", "Hello Team,\r\nplease find the report attached.\r\n– Zoë",
       "<html><body><p>Hello <b>Team</b>, r&eacute;sum&eacute; attached.</p></body></html>",
       "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}\\f0\\fs20 Hello Team\\par}"},
      // libpff hands an HTML body stored as PT_UNICODE back as raw UTF-16LE.
      {"HTML body as a string", std::nullopt, utf16String("<p>HTML stored as PT_UNICODE – ünïcode</p>"), std::nullopt},
      {"RTF only", std::nullopt, std::nullopt, fixtures::text(20000, 5)},
      {"Extreme times", std::nullopt, std::nullopt, std::nullopt},
  };
  pff::File file(*path_);
  for (const auto& c : cases) {
    const Message* m = nullptr;
    Item item = openMessage(file, c.subject, &m);
    EXPECT_EQ(pff::body(item.get(), libpff_message_get_plain_text_body_size, libpff_message_get_plain_text_body),
              c.plain)
        << c.subject;
    EXPECT_EQ(pff::body(item.get(), libpff_message_get_html_body_size, libpff_message_get_html_body), c.html)
        << c.subject;
    EXPECT_EQ(pff::body(item.get(), libpff_message_get_rtf_body_size, libpff_message_get_rtf_body), c.rtf) << c.subject;
  }
}

// The product reads named properties by number, relying on libpff's
// name-to-id mapping; check exactly that call.
TEST_F(EverythingPst, NamedPropertiesReadByTheirLid) {
  pff::File file(*path_);
  libpff_error_t* e = nullptr;
  const Message* m = nullptr;
  Item appointment = openMessage(file, "Planning meeting", &m);
  uint8_t buf[256];
  ASSERT_EQ(libpff_item_get_entry_value_utf8_string(appointment.get(), 0, 0x8208, buf, sizeof buf, 0, &e), 1)
      << pff::takeError(e);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "Room 4.01 – Zürich");
  ASSERT_EQ(libpff_item_get_entry_value_utf8_string(appointment.get(), 0, 0x8232, buf, sizeof buf, 0, &e), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "every Monday from 03.06.2024 until 30.09.2024");
  uint64_t start = 0, end = 0;
  ASSERT_EQ(libpff_item_get_entry_value_filetime(appointment.get(), 0, 0x820D, &start, 0, &e), 1);
  ASSERT_EQ(libpff_item_get_entry_value_filetime(appointment.get(), 0, 0x820E, &end, 0, &e), 1);
  EXPECT_EQ(start, filetime(2024, 6, 3, 14));
  EXPECT_EQ(end, filetime(2024, 6, 3, 15, 30));

  Item contact = openMessage(file, "Jane Doe", &m);
  ASSERT_EQ(libpff_item_get_entry_value_utf8_string(contact.get(), 0, 0x8005, buf, sizeof buf, 0, &e), 1)
      << pff::takeError(e);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "Doe, Jane");
  pff::takeError(e);
}

// libpff checks the container CRC even for the uncompressed "MELA" form,
// whose CRC is zero by definition, so only "LZFu" reaches the scan.
TEST(RtfBodies, LibpffDecodesCompressedRtfOnly) {
  const std::string rtf = "{\\rtf1\\ansi " + fixtures::text(9000, 3) + "}";
  const struct {
    bool compress;
    std::optional<std::string> decoded;
  } cases[] = {{true, rtf}, {false, std::nullopt}};
  for (const auto& c : cases) {
    PstBuilder b;
    Message& m = b.root().addMessage();
    m.setString(0x0037, "rtf");
    m.setRtf(rtf, c.compress);
    const std::string path = testing::tempDir("rtf") + "/rtf.pst";
    b.write(path);
    pff::File file(path);
    libpff_error_t* e = nullptr;
    Item root, item;
    ASSERT_EQ(libpff_file_get_root_folder(file.get(), root.out(), &e), 1);
    ASSERT_EQ(libpff_folder_get_sub_message(root.get(), 0, item.out(), &e), 1);
    std::optional<std::string> got;
    try {
      got = pff::body(item.get(), libpff_message_get_rtf_body_size, libpff_message_get_rtf_body);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(got, c.decoded) << (c.compress ? "LZFu" : "MELA");
  }
}

TEST(SamplePst, LibpffReadsBackTheSampleMailbox) {
  PstBuilder b;
  fixtures::sample(b);
  const std::string path = testing::tempDir("sample") + "/sample.pst";
  b.write(path);
  pff::File file(path);
  libpff_error_t* e = nullptr;
  Item root;
  ASSERT_EQ(libpff_file_get_root_folder(file.get(), root.out(), &e), 1) << pff::takeError(e);
  expectFolder(root.get(), b.root(), "root");
}

// libpff counts every table row but refuses to open a child whose node is
// missing or names another parent; the scan has to step over those.
TEST(DamagedPst, LibpffRefusesChildrenTheIndexDoesNotBackUp) {
  PstBuilder b;
  fixtures::damaged(b);
  const std::string path = testing::tempDir("damaged") + "/damaged.pst";
  b.write(path);
  pff::File file(path);
  libpff_error_t* e = nullptr;
  Item root, top;
  ASSERT_EQ(libpff_file_get_root_folder(file.get(), root.out(), &e), 1);
  ASSERT_EQ(libpff_folder_get_sub_folder(root.get(), 0, top.out(), &e), 1);
  const struct {
    const char* row;
    bool opens;
  } folders[] = {
      {"Inbox", true}, {"Other", true}, {"Stray (parent link names Other)", false}, {"Ghost (no node)", false}};
  int count = 0;
  ASSERT_EQ(libpff_folder_get_number_of_sub_folders(top.get(), &count, &e), 1) << pff::takeError(e);
  ASSERT_EQ(count, 4);
  for (int i = 0; i < count; ++i) {
    Item sub;
    EXPECT_EQ(libpff_folder_get_sub_folder(top.get(), i, sub.out(), &e) == 1, folders[i].opens) << folders[i].row;
    pff::takeError(e);
  }
  Item inbox;
  ASSERT_EQ(libpff_folder_get_sub_folder(top.get(), 0, inbox.out(), &e), 1);
  ASSERT_EQ(libpff_folder_get_number_of_sub_messages(inbox.get(), &count, &e), 1);
  ASSERT_EQ(count, 2);
  Item survivor, ghost;
  EXPECT_EQ(libpff_folder_get_sub_message(inbox.get(), 0, survivor.out(), &e), 1);
  EXPECT_EQ(libpff_folder_get_sub_message(inbox.get(), 1, ghost.out(), &e), -1);
  pff::takeError(e);

  // pffexport steps over the broken rows and exports the rest.
  const std::string out = testing::tempDir("damaged-export") + "/x";
  std::string log;
  ASSERT_EQ(testing::run("pffexport -q -t " + testing::quote(out) + " " + testing::quote(path), &log), 0) << log;
  namespace fs = std::filesystem;
  std::vector<std::string> exported;
  for (auto& entry : fs::directory_iterator(out + ".export/Top of Personal Folders"))
    exported.push_back(entry.path().filename().string());
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, (std::vector<std::string>{"Inbox", "Other"}));
  EXPECT_TRUE(fs::exists(out + ".export/Top of Personal Folders/Inbox/Message00001"));
  EXPECT_FALSE(fs::exists(out + ".export/Top of Personal Folders/Inbox/Message00002"));
}

// A repeated block past one XBLOCK's worth: the XXBLOCK names one full
// XBLOCK again and again, and libpff reads the whole declaration back as the
// block over and over.
TEST(RepeatedBlocks, AnXxblockThatNamesOneXblockAgainReadsAsTheWholeDeclaration) {
  constexpr uint64_t kBlocks = 2 * 1021 + 5;
  const Bytes block = fixtures::pattern(kMaxBlockData, 7);
  PstBuilder b;
  Folder& top = b.root().addFolder("Top of Personal Folders");
  b.setIpmSubtree(top);
  fixtures::repeatedBlockAttachment(top.addFolder("Inbox").addMessage(), "big.bin", kBlocks * kMaxBlockData);
  const std::string path = testing::tempDir("repeated") + "/repeated.pst";
  b.write(path);
  ASSERT_LT(std::filesystem::file_size(path), kBlocks * kMaxBlockData / 10);
  pff::File file(path);
  libpff_error_t* e = nullptr;
  Item root, topItem, inbox, message, attachment;
  ASSERT_EQ(libpff_file_get_root_folder(file.get(), root.out(), &e), 1) << pff::takeError(e);
  ASSERT_EQ(libpff_folder_get_sub_folder(root.get(), 0, topItem.out(), &e), 1) << pff::takeError(e);
  ASSERT_EQ(libpff_folder_get_sub_folder(topItem.get(), 0, inbox.out(), &e), 1) << pff::takeError(e);
  ASSERT_EQ(libpff_folder_get_sub_message(inbox.get(), 0, message.out(), &e), 1) << pff::takeError(e);
  ASSERT_EQ(libpff_message_get_attachment(message.get(), 0, attachment.out(), &e), 1) << pff::takeError(e);
  size64_t size = 0;
  ASSERT_EQ(libpff_attachment_get_data_size(attachment.get(), &size, &e), 1) << pff::takeError(e);
  ASSERT_EQ(size, kBlocks * kMaxBlockData);
  ASSERT_EQ(libpff_attachment_data_seek_offset(attachment.get(), 0, SEEK_SET, &e), 0) << pff::takeError(e);
  Bytes got(block.size());
  for (uint64_t i = 0; i < kBlocks; ++i) {
    ASSERT_EQ(libpff_attachment_data_read_buffer(attachment.get(), got.data(), got.size(), &e),
              static_cast<ssize_t>(got.size()))
        << "block " << i << ": " << pff::takeError(e);
    ASSERT_EQ(got, block) << "block " << i;
  }
}

}  // namespace
}  // namespace pstw
