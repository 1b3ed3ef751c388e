// Measures MSG writing against plain writes of the same bytes (not a test).
//
// usage: msg_bench [COUNT [DIR]]
// Writes COUNT typical MSG files (a 10 KB HTML body, two recipients, one
// 50 KB attachment read from a file) through the component's dispatch
// operations, then COUNT plain files of the same sizes, and prints both
// times and their ratio. Files are removed afterwards.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "component/messaging_component.h"
#include "platform/messaging_ids.h"
#include "platform/writable_file.h"

namespace fs = std::filesystem;
namespace m = messaging;
using platform::DispatchPtr;

static std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::path(tmp ? tmp : "/tmp") / "qpm-msg-bench";
  fs::remove_all(base);
  fs::create_directories(base / "msg");
  fs::create_directories(base / "plain");
  const fs::path attachment = base / "attachment.bin";
  {
    std::unique_ptr<platform::WritableFile> f;
    platform::NewWritableFile(attachment, &f);
    std::vector<uint8_t> bytes(50 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + 7);
    f->Append(bytes.data(), bytes.size());
    f->Close();
  }
  std::u16string html = u"<html><body>";
  while (html.size() < 10 * 1024) html += u"<p>Quarterly figures, line by line, for the whole team.</p>";
  html += u"</body></html>";

  DispatchPtr session = component::CreateSession();
  DispatchPtr items = session->Call(m::kDefaultFolderOfKind, {int32_t(16)}).dispatch()->Get(m::kItemCollection).dispatch();

  // Rounds alternate MSG and plain writes, so neither side meets the page
  // cache and writeback in a state the other left more often.
  using Clock = std::chrono::steady_clock;
  auto cpuSeconds = [] {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const int rounds = std::max(1, count / 1000);
  double msgSeconds = 0, plainSeconds = 0, msgCpu = 0, plainCpu = 0;
  uint64_t total = 0;
  int done = 0;
  for (int r = 0; r < rounds; ++r) {
    const int n = (count - done) / (rounds - r);
    auto t0 = Clock::now();
    double c0 = cpuSeconds();
    for (int i = done; i < done + n; ++i) {
      DispatchPtr mail = items->Call(m::kAddItemOfKind, {int32_t(0)}).dispatch();
      mail->Put(m::kSenderTextA, u"Ann Example<ann@example.com>");
      mail->Put(m::kSenderTextB, u"Ann Example<ann@example.com>");
      mail->Put(m::kSubjectText, u"Quarterly figures " + U16(std::to_string(i)));
      mail->Put(m::kDateA, platform::OleDate{40179.5});
      mail->Put(m::kDateB, platform::OleDate{40179.5});
      mail->Put(m::kFlagA, true);
      mail->Put(m::kFlagB, true);
      mail->Put(m::kHtmlBodyText, html);
      mail->Put(m::kBodyFormatCode, int32_t(2));
      mail->Call(m::kAddRecipient, {u"Bob Builder", u"bob@example.com", u"SMTP", int32_t(1)});
      mail->Call(m::kAddRecipient, {u"Carol", u"carol@example.com", u"SMTP", int32_t(2)});
      mail->Call(m::kAddAttachment, {U16(attachment.string())});
      mail->Call(m::kSaveToFile, {U16((base / "msg" / (std::to_string(i) + ".msg")).string()), int32_t(3)});
    }
    msgSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    msgCpu += cpuSeconds() - c0;

    std::vector<uint64_t> sizes;
    for (int i = done; i < done + n; ++i) {
      sizes.push_back(fs::file_size(base / "msg" / (std::to_string(i) + ".msg")));
      total += sizes.back();
    }
    std::vector<uint8_t> buffer(*std::max_element(sizes.begin(), sizes.end()), 0x5A);
    t0 = Clock::now();
    c0 = cpuSeconds();
    for (int i = 0; i < n; ++i) {
      std::unique_ptr<platform::WritableFile> f;
      if (!platform::NewWritableFile(base / "plain" / (std::to_string(done + i) + ".bin"), &f).ok()) return 1;
      f->Append(buffer.data(), sizes[i]);
      if (!f->Close().ok()) return 1;
    }
    plainSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    plainCpu += cpuSeconds() - c0;
    done += n;
  }
  fs::remove_all(base);

  std::printf("files: %d, bytes: %llu (%.1f KB each)\n", count, (unsigned long long)total, total / 1024.0 / count);
  std::printf("MSG writes:   %.2f s (%.0f files/s, %.1f MB/s)\n", msgSeconds, count / msgSeconds, total / 1e6 / msgSeconds);
  std::printf("plain writes: %.2f s (%.0f files/s, %.1f MB/s)\n", plainSeconds, count / plainSeconds, total / 1e6 / plainSeconds);
  std::printf("ratio MSG/plain: %.2f (wall), %.2f (CPU: %.2f s against %.2f s)\n", msgSeconds / plainSeconds,
              msgCpu / plainCpu, msgCpu, plainCpu);
  return 0;
}
