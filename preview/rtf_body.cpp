#include "preview/rtf_body.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "extract/codepage_text.h"

namespace {

enum class Mode { Rtf, Html, Text };

// Code page of a font charset (\fcharsetN); 0 when the document's own applies.
uint32_t CharsetCodepage(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// Groups whose content is never text.
bool IsSkippedDestination(std::u16string_view word) {
  static const char* const kWords[] = {
      "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
      "footerl", "footerr", "footerf", "footnote", "annotation", "fldinst", "listtable", "listoverridetable",
      "revtbl", "rsidtbl", "generator", "themedata", "colorschememapping", "datastore", "latentstyles", "filetbl",
      "pgdsctbl", "nonshppict", "shpinst", "xmlnstbl", "template", "bkmkstart", "bkmkend", "xe", "tc", "txe",
      "rxe", "private", "userprops", "docvar", "fchars", "lchars"};
  for (const char* w : kWords) {
    size_t i = 0;
    while (w[i] && i < word.size() && word[i] == static_cast<char16_t>(w[i])) ++i;
    if (!w[i] && i == word.size()) return true;
  }
  return false;
}

struct GroupState {
  bool skip = false;       // a destination nobody reads
  bool htmlrtf = false;    // RTF-only content of an encapsulating document
  bool fontTable = false;
  bool starred = false;    // the group began with \*
  bool first = true;       // no control word seen in this group yet
  int uc = 1;              // fallback characters after \uN
  uint32_t fontCodepage = 0;
};

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool Is(std::u16string_view word, const char* ascii) {
  size_t i = 0;
  for (; ascii[i]; ++i)
    if (i >= word.size() || word[i] != static_cast<char16_t>(ascii[i])) return false;
  return i == word.size();
}

class Reader {
 public:
  explicit Reader(std::u16string_view rtf) : in_(rtf) {}

  ReadableRtf Run() {
    stack_.push_back(GroupState{});
    while (pos_ < in_.size() && !stack_.empty()) Step();
    FlushBytes();
    ReadableRtf result;
    result.kind = mode_ == Mode::Html ? ReadableRtf::Kind::Html : ReadableRtf::Kind::Text;
    result.text = std::move(out_);
    return result;
  }

 private:
  GroupState& Top() { return stack_.back(); }

  bool Emitting() const {
    const GroupState& s = stack_.back();
    if (s.skip || s.fontTable) return false;
    return mode_ == Mode::Rtf || !s.htmlrtf;
  }

  void Step() {
    const char16_t c = in_[pos_];
    if (c == u'{') {
      ++pos_;
      FlushBytes();
      GroupState inner = Top();
      inner.starred = false;
      inner.first = true;
      stack_.push_back(inner);
      return;
    }
    if (c == u'}') {
      ++pos_;
      FlushBytes();
      stack_.pop_back();
      skipFallback_ = 0;
      return;
    }
    if (c == u'\\') {
      ControlToken();
      return;
    }
    ++pos_;
    if (c == u'\r' || c == u'\n') return;
    FlushBytes();
    Text(c);
  }

  void Text(char16_t c) {
    Top().first = false;
    if (skipFallback_ > 0) {
      --skipFallback_;
      return;
    }
    if (Top().fontTable) {
      if (c == u';') definingFont_ = -1;
      return;
    }
    if (!Top().skip) sawText_ = true;
    if (Emitting()) out_.push_back(c);
  }

  void ControlToken() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    const char16_t c = in_[pos_];
    if (IsLetter(c)) {
      const size_t start = pos_;
      while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
      const std::u16string_view word = in_.substr(start, pos_ - start);
      bool hasParam = false;
      bool negative = false;
      int64_t param = 0;
      if (pos_ < in_.size() && in_[pos_] == u'-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      while (pos_ < in_.size() && IsDigit(in_[pos_])) {
        hasParam = true;
        if (param < 100000000) param = param * 10 + (in_[pos_] - u'0');
        ++pos_;
      }
      if (pos_ < in_.size() && in_[pos_] == u' ') ++pos_;
      ControlWord(word, hasParam, static_cast<int>(negative ? -param : param));
      return;
    }
    ++pos_;
    if (c == u'\'') {
      const int hi = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
      const int lo = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
      if (hi < 0 || lo < 0) {
        pos_ += hi < 0 ? 0 : 1;  // a cut escape stands for nothing
        return;
      }
      pos_ += 2;
      Top().first = false;
      if (skipFallback_ > 0) {
        --skipFallback_;
        return;
      }
      if (Top().fontTable || Top().skip) return;
      sawText_ = true;
      if (!Emitting()) return;
      const uint32_t cp = Codepage();
      if (!bytes_.empty() && cp != bytesCodepage_) FlushBytes();
      bytesCodepage_ = cp;
      bytes_.push_back(static_cast<char>(hi * 16 + lo));
      return;
    }
    FlushBytes();
    if (c == u'*') {
      Top().starred = true;
      return;
    }
    switch (c) {
      case u'\\':
      case u'{':
      case u'}': Text(c); break;
      case u'~': Text(u'\u00A0'); break;
      case u'_': Text(u'\u2011'); break;
      case u'\r':
      case u'\n': Emit(u"\r\n"); break;
      default: break;  // \- optional hyphen, \: and unknown symbols show nothing
    }
  }

  void ControlWord(std::u16string_view word, bool hasParam, int param) {
    GroupState& s = Top();
    const bool first = s.first;
    s.first = false;
    FlushBytes();
    if (first) {
      if (s.starred) {
        // \*\htmltag is the markup of an encapsulated page; other starred
        // destinations (\mhtmltag among them) are unknown to readers of text.
        if (mode_ == Mode::Html && Is(word, "htmltag")) {
          s.htmlrtf = false;
          return;
        }
        s.skip = true;
        return;
      }
      if (Is(word, "fonttbl")) {
        s.fontTable = true;
        return;
      }
      if (IsSkippedDestination(word)) {
        s.skip = true;
        return;
      }
    }
    if (Is(word, "bin")) {
      // Raw data follows; it is no text, whatever it looks like.
      const size_t n = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
      pos_ = n > in_.size() - pos_ ? in_.size() : pos_ + n;
      return;
    }
    if (s.fontTable) {
      if (Is(word, "f")) definingFont_ = param;
      else if (Is(word, "fcharset") && definingFont_ >= 0) fonts_[definingFont_] = CharsetCodepage(param);
      else if (Is(word, "cpg") && definingFont_ >= 0 && param > 0) fonts_[definingFont_] = static_cast<uint32_t>(param);
      return;
    }
    if (Is(word, "fromhtml") || Is(word, "fromtext")) {
      // Only in the header, before any text, does it say what is inside.
      if (stack_.size() <= 2 && !sawText_ && mode_ == Mode::Rtf && (!hasParam || param != 0))
        mode_ = Is(word, "fromhtml") ? Mode::Html : Mode::Text;
      return;
    }
    if (Is(word, "htmlrtf")) {
      s.htmlrtf = !hasParam || param != 0;
      return;
    }
    if (Is(word, "ansicpg")) {
      if (param > 0) documentCodepage_ = static_cast<uint32_t>(param);
      return;
    }
    if (Is(word, "f")) {
      const auto it = fonts_.find(param);
      s.fontCodepage = it == fonts_.end() ? 0 : it->second;
      return;
    }
    if (Is(word, "uc")) {
      if (param >= 0) s.uc = param;
      return;
    }
    if (Is(word, "u") && hasParam) {
      if (skipFallback_ > 0) {
        --skipFallback_;
        return;
      }
      if (!s.skip) sawText_ = true;
      if (Emitting()) out_.push_back(static_cast<char16_t>(param < 0 ? param + 65536 : param));
      skipFallback_ = s.uc;
      return;
    }
    if (skipFallback_ > 0) {
      --skipFallback_;
      return;
    }
    if (Is(word, "par") || Is(word, "line") || Is(word, "row") || Is(word, "page") || Is(word, "sect")) {
      Emit(u"\r\n");
    } else if (Is(word, "tab") || Is(word, "cell")) {
      Emit(u"\t");
    } else if (Is(word, "emdash")) {
      Emit(u"\u2014");
    } else if (Is(word, "endash")) {
      Emit(u"\u2013");
    } else if (Is(word, "bullet")) {
      Emit(u"\u2022");
    } else if (Is(word, "lquote")) {
      Emit(u"\u2018");
    } else if (Is(word, "rquote")) {
      Emit(u"\u2019");
    } else if (Is(word, "ldblquote")) {
      Emit(u"\u201C");
    } else if (Is(word, "rdblquote")) {
      Emit(u"\u201D");
    } else if (Is(word, "emspace")) {
      Emit(u"\u2003");
    } else if (Is(word, "enspace")) {
      Emit(u"\u2002");
    }
  }

  void Emit(std::u16string_view text) {
    if (!Top().skip && !Top().fontTable) sawText_ = true;
    if (Emitting()) out_.append(text);
  }

  uint32_t Codepage() const {
    const uint32_t font = stack_.back().fontCodepage;
    return font ? font : documentCodepage_;
  }

  void FlushBytes() {
    if (bytes_.empty()) return;
    out_ += DecodeCodepage(bytes_, bytesCodepage_);
    bytes_.clear();
  }

  std::u16string_view in_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_;
  std::u16string out_;
  Mode mode_ = Mode::Rtf;
  bool sawText_ = false;
  int skipFallback_ = 0;
  uint32_t documentCodepage_ = 1252;
  std::map<int, uint32_t> fonts_;
  int definingFont_ = -1;
  std::string bytes_;
  uint32_t bytesCodepage_ = 1252;
};

}  // namespace

ReadableRtf MakeRtfReadable(std::u16string_view rtf) { return Reader(rtf).Run(); }
