// Large PSTs for benchmarks, streamed through PstWriter: one message is in
// memory at a time and each folder's contents table is written as soon as
// the folder is full.
#include <algorithm>

#include "fixtures.h"

namespace pstw::fixtures {
namespace {

uint32_t nextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

const char* kSubjects[] = {"Weekly status", "Invoice",      "Meeting notes",     "Re: budget",     "Fwd: slides",
                           "Lunch?",        "Release plan", "Customer feedback", "Travel request", "Quarterly numbers"};
const char* kSenders[] = {"Ann Archer", "Bob Baker", "Chloé Dubois", "Dmitri Ivanov", "Eva Nováková", "Farid Haddad"};

}  // namespace

WriteStats writeBench(const std::string& path, const BenchOptions& o) {
  PstWriter w(path);
  PropertyBag topProps;
  topProps.setString(0x3001, "Top of Personal Folders");
  const Nid top = w.addFolder(kNidRootFolder, topProps);
  w.setIpmSubtree(top);

  // Pools sliced for bodies and attachments, so filling costs no time.
  const Bytes textPool = utf16le(text(256 * 1024, o.seed));
  const std::string htmlText = text(64 * 1024, o.seed + 1);
  const Bytes dataPool = pattern(256 * 1024, o.seed + 2);
  uint32_t state = o.seed * 2654435761u + 3;

  // Folders ten to a parent below Top: a few levels deep.
  std::vector<Nid> folders;
  const int count = std::max(1, o.folders);
  for (int i = 0; i < count; ++i) {
    PropertyBag props;
    props.setString(0x3001, "Folder " + std::to_string(i));
    props.setString(0x3613, "IPF.Note");
    folders.push_back(w.addFolder(i < 10 ? top : folders[size_t(i / 10 - 1)], props));
  }
  for (int f = 0; f < count; ++f) {
    const int messages = o.messages / count + (f < o.messages % count ? 1 : 0);
    for (int i = 0; i < messages; ++i) {
      const uint32_t r = nextRandom(state);
      Message m("IPM.Note");
      m.setString(0x0037, std::string(kSubjects[r % 10]) + " #" + std::to_string(f) + "-" + std::to_string(i));
      m.setString(0x0C1A, kSenders[(r >> 4) % 6]);
      m.setString(0x0C1F, "sender" + std::to_string((r >> 4) % 6) + "@example.com");
      const uint64_t when = filetime(2020, 1, 1) + uint64_t(r % (4 * 365 * 86400)) * 10000000ull;
      m.setTime(0x0039, when);
      m.setTime(0x0E06, when + 300000000ull);
      m.setTime(0x3008, when + 600000000ull);
      m.setInt32(0x0E07, (r >> 8) & 1);
      m.setInt32(0x3FDE, 65001);
      // Plain bodies of 2-20 KB (UTF-16), every third with HTML as well.
      const size_t bodyBytes = (2048 + size_t(nextRandom(state) % (18 * 1024))) & ~size_t(1);
      const size_t bodyAt = (nextRandom(state) % (textPool.size() - bodyBytes)) & ~size_t(1);
      m.setRaw(0x1000, PT_UNICODE, Bytes(textPool.begin() + long(bodyAt), textPool.begin() + long(bodyAt + bodyBytes)));
      if (r % 3 == 0) m.setHtml("<html><body><pre>" + htmlText.substr(0, bodyBytes / 2) + "</pre></body></html>");
      m.addRecipient("Recipient " + std::to_string(r % 50), "rcpt" + std::to_string(r % 50) + "@example.com");
      // One message in twenty carries an attachment of 10-200 KB.
      if ((r >> 12) % 20 == 0) {
        const size_t size = 10 * 1024 + nextRandom(state) % (190 * 1024);
        const size_t at = nextRandom(state) % (dataPool.size() - size);
        m.attachFile("document-" + std::to_string(i) + ".pdf", ByteView(dataPool).subspan(at, size));
      }
      m.setInt32(0x0E08, int32_t(bodyBytes + 512));
      w.addMessage(folders[size_t(f)], m);
    }
    w.closeContents(folders[size_t(f)]);
  }
  return w.finish();
}

}  // namespace pstw::fixtures
