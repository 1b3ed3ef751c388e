// Exact bytes of the MSG layouts: property streams with their headers and
// value streams, the named-property mapping, compressed RTF, and the sibling
// order of compound-file names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "component/compound_file.h"
#include "component/msg_file.h"
#include "component/rtf_compress.h"
#include "tests/component/msg_readers.h"
#include "tests/support/test_env.h"

namespace {

using component::PropValue;
using component::PropertyStreamKind;

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, "%02x", x);
    s += b;
  }
  return s;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }
std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// count, then per value its length and bytes
std::vector<uint8_t> Multi(std::initializer_list<std::vector<uint8_t>> values) {
  std::vector<uint8_t> out = Le32(uint32_t(values.size()));
  for (const auto& v : values) {
    auto n = Le32(uint32_t(v.size()));
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

std::map<std::string, std::string> ValueStreams(const component::ObjectStreams& s) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : s.values) out[name] = Hex(bytes);
  return out;
}

TEST(PropertyStreamTest, TopMessageHeaderThenEntriesInTagOrder) {
  std::map<uint16_t, PropValue> props;
  props[0x0E07] = {0x0003, Le32(0x11)};
  props[0x0037] = {0x001F, Bytes({'H', 0, 'i', 0})};
  props[0x0E1D] = {0x001F, {}};  // an empty string is not an absent one
  props[0x0E1F] = {0x000B, Bytes({1, 0})};
  props[0x0039] = {0x0040, Bytes({1, 2, 3, 4, 5, 6, 7, 8})};
  component::ObjectStreams s;
  ASSERT_TRUE(component::EncodeProperties(props, PropertyStreamKind::kTopMessage, 2, 1, &s).ok());
  EXPECT_EQ(Hex(s.properties),
            "0000000000000000"
            "02000000"
            "01000000"
            "02000000"
            "01000000"
            "0000000000000000"
            "1f003700"
            "06000000"
            "0600000000000000"  // PR_SUBJECT: stream length + 2
            "40003900"
            "06000000"
            "0102030405060708"  // PR_CLIENT_SUBMIT_TIME
            "0300070e"
            "06000000"
            "1100000000000000"  // PR_MESSAGE_FLAGS (0x0E07)
            "1f001d0e"
            "06000000"
            "0200000000000000"  // PR_NORMALIZED_SUBJECT: empty
            "0b001f0e"
            "06000000"
            "0100000000000000");  // PR_RTF_IN_SYNC
  EXPECT_EQ(ValueStreams(s),
            (std::map<std::string, std::string>{{"__substg1.0_0037001F", "48006900"}, {"__substg1.0_0E1D001F", ""}}));
}

TEST(PropertyStreamTest, HeadersOfEmbeddedMessagesRecipientsAndAttachments) {
  std::map<uint16_t, PropValue> props{{0x3000, {0x0003, Le32(7)}}};
  component::ObjectStreams embedded, sub;
  ASSERT_TRUE(component::EncodeProperties(props, PropertyStreamKind::kEmbeddedMessage, 3, 4, &embedded).ok());
  ASSERT_TRUE(component::EncodeProperties(props, PropertyStreamKind::kRecipientOrAttachment, 0, 0, &sub).ok());
  const std::string entry = "03000030" "06000000" "0700000000000000";
  EXPECT_EQ(Hex(embedded.properties), "0000000000000000" "03000000" "04000000" "03000000" "04000000" + entry);
  EXPECT_EQ(Hex(sub.properties), "0000000000000000" + entry);
}

TEST(PropertyStreamTest, VariableAndMultiValuedTypes) {
  std::map<uint16_t, PropValue> props;
  props[0x3701] = {0x000D, {}};                                     // embedded message object
  props[0x1013] = {0x0102, Bytes({0xAA, 0xBB, 0xCC})};              // binary: size is the stream length
  props[0x8001] = {0x101F, Multi({Bytes({'a', 0, 'b', 0}), {}})};   // strings: lengths with terminators
  props[0x8002] = {0x1102, Multi({Bytes({1, 2}), Bytes({3})})};     // binaries: 8-byte length records
  props[0x8003] = {0x1003, Multi({Le32(5), Le32(6)})};              // fixed: one stream of all values
  props[0x8004] = {0x0048, Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})};
  component::ObjectStreams s;
  ASSERT_TRUE(component::EncodeProperties(props, PropertyStreamKind::kRecipientOrAttachment, 0, 0, &s).ok());
  EXPECT_EQ(Hex(s.properties),
            "0000000000000000"
            "02011310" "06000000" "0300000000000000"
            "0d000137" "06000000" "ffffffff00000000"
            "1f100180" "06000000" "0800000000000000"
            "02110280" "06000000" "1000000000000000"
            "03100380" "06000000" "0800000000000000"
            "48000480" "06000000" "1000000000000000");
  EXPECT_EQ(ValueStreams(s), (std::map<std::string, std::string>{
                                 {"__substg1.0_10130102", "aabbcc"},
                                 {"__substg1.0_8001101F", "0600000002000000"},
                                 {"__substg1.0_8001101F-00000000", "610062000000"},
                                 {"__substg1.0_8001101F-00000001", "0000"},
                                 {"__substg1.0_80021102", "02000000000000000100000000000000"},
                                 {"__substg1.0_80021102-00000000", "0102"},
                                 {"__substg1.0_80021102-00000001", "03"},
                                 {"__substg1.0_80031003", "0500000006000000"},
                                 {"__substg1.0_80040048", "000102030405060708090a0b0c0d0e0f"},
                             }));
}

TEST(PropertyStreamTest, MalformedValuesAreRefused) {
  const PropValue bad[] = {
      {0x0003, Bytes({1, 2, 3})},             // an I4 of three bytes
      {0x001F, Bytes({'a'})},                  // odd UTF-16
      {0x101F, Bytes({2, 0, 0, 0, 1, 0, 0})},  // count without its values
      {0x1003, Multi({Bytes({1, 2})})},        // a multi-valued I4 of two bytes
      {0x0099, {}},                            // no such type
  };
  for (const PropValue& v : bad) {
    component::ObjectStreams s;
    EXPECT_FALSE(component::EncodeProperties({{0x6000, v}}, PropertyStreamKind::kRecipientOrAttachment, 0, 0, &s).ok())
        << std::hex << v.type;
  }
}

TEST(RtfCompressionTest, CrcOfMsOxmsgNameHashExample) {
  const std::vector<uint8_t> name = component::Utf16Bytes(u"x-mailer");
  EXPECT_EQ(component::RtfCrc32(name.data(), name.size()), 0xFF504E89u);
}

TEST(RtfCompressionTest, HeaderSizesTypeAndCrcOfTheBody) {
  const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";
  const std::vector<uint8_t> out = component::CompressRtf(rtf);
  ASSERT_GE(out.size(), 16u);
  auto at = [&](size_t i) { return uint32_t(out[i]) | out[i + 1] << 8 | out[i + 2] << 16 | uint32_t(out[i + 3]) << 24; };
  EXPECT_EQ(at(0), out.size() - 4);
  EXPECT_EQ(at(4), rtf.size());
  EXPECT_EQ(at(8), 0x75465A4Cu);  // "LZFu"
  EXPECT_EQ(at(12), component::RtfCrc32(out.data() + 16, out.size() - 16));
  EXPECT_LT(out.size(), rtf.size() + 16);  // the prefix dictionary already holds "{\rtf1\ansi"
}

TEST(CompoundFileTest, SiblingsSortShorterFirstThenByUpperCase) {
  struct Row {
    const char* a;
    const char* b;
    int order;
  } rows[] = {
      {"Z", "AA", -1}, {"abc", "ABD", -1}, {"ABD", "abc", 1}, {"abc", "ABC", 0},
      {"__substg1.0_0037001F", "__properties_version1.0", -1}, {"_", "a", 1},  // upper-cased 'a' is 0x41, below '_' 0x5F
  };
  for (const Row& r : rows) {
    const int got = component::CompoundFile::CompareNames(r.a, r.b);
    EXPECT_EQ((got > 0) - (got < 0), r.order) << r.a << " vs " << r.b;
  }
}

// A nameid storage read back by olefile, byte for byte.
TEST(NameMapTest, GuidEntryStringAndBucketStreams) {
  testsupport::ScratchDir scratch;
  component::MsgMessage message;
  const component::Guid address = {0x04, 0x20, 0x06, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  const component::Guid publicStrings = {0x29, 0x03, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  const component::Guid other = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  component::PropertyName fileUnder{address, false, 0x8005, u""};
  component::PropertyName mailer{publicStrings, true, 0, u"x-mailer"};
  component::PropertyName abc{other, true, 0, u"abc"};
  message.props.SetNamed(fileUnder, {0x001F, component::Utf16Bytes(u"Doe")});
  message.props.SetNamed(mailer, {0x001F, component::Utf16Bytes(u"m")});
  auto attachment = std::make_shared<component::MsgAttachment>();
  attachment->props.SetNamed(abc, {0x0003, Le32(1)});  // named properties of attachments share the map
  message.attachments.push_back(attachment);
  const auto path = scratch / "named.msg";
  ASSERT_TRUE(component::SaveMsgFile(message, path).ok());
  EXPECT_EQ(componenttest::StructureFaults(path), "");

  auto r = componenttest::RunCommand(
      "/usr/bin/python3 -c \"import olefile,sys\n"
      "o=olefile.OleFileIO(sys.argv[1])\n"
      "for p in sorted(o.listdir()):\n"
      "  n='/'.join(p)\n"
      "  if p[0]=='__nameid_version1.0' or p[-1] in ('__substg1.0_8000001F','__substg1.0_8001001F'): print(n, o.openstream(n).read().hex())\" " +
      componenttest::Quote(path));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "__nameid_version1.0/__substg1.0_00020102 0420060000000000c000000000000046" "0102030405060708090a0b0c0d0e0f10\n"
            "__nameid_version1.0/__substg1.0_00030102 0580000006000000" "0000000005000100" "1400000009000200\n"
            "__nameid_version1.0/__substg1.0_00040102 10000000" "78002d006d00610069006c0065007200" "06000000" "610062006300" "0000\n"
            "__nameid_version1.0/__substg1.0_10040102 0580000006000000\n"
            "__nameid_version1.0/__substg1.0_100D0102 894e50ff05000100" "13db571c09000200\n"
            "__substg1.0_8000001F 44006f006500\n"
            "__substg1.0_8001001F 6d00\n");
}

}  // namespace
