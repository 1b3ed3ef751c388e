#include "preview/preview_pages.h"

#include <limits>

#include "preview/rtf_body.h"

namespace {

void Line(std::u16string& page, const char16_t* label, const Text& value, const char16_t* end) {
  page += label;
  if (value) page += *value;
  page += end;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string_view Leaf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view Stem(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::u16string ContactPage(const ContactRecord& r) {
  struct Entry {
    const char16_t* label;
    const Text ContactRecord::*field;  // null: the body
  };
  static const Entry kLines[] = {
      {u"<b>First Name :</b> ", &ContactRecord::givenName},
      {u"<b>Last Name :</b> ", &ContactRecord::middleName},
      {u"<b>Assistant Name :</b> ", &ContactRecord::assistantName},
      {u"<b>Assistant Phone :</b> ", &ContactRecord::assistantPhone},
      {u"<b>Body :</b> ", nullptr},
      {u"<b>Business Address :</b> ", &ContactRecord::businessAddress},
      {u"<b>Business City :</b> ", &ContactRecord::businessCity},
      {u"<b>Business Country :</b> ", &ContactRecord::businessCountry},
      {u"<b>Business Fax :</b> ", &ContactRecord::businessFax},
      {u"<b>Business HomePage :</b> ", &ContactRecord::businessHomePage},
      {u"<b>Business Phone :</b> ", &ContactRecord::businessPhone},
      {u"<b>Business Phone 2 :</b> ", &ContactRecord::secondBusinessPhone},
      {u"<b>Business Postal Code :</b> ", &ContactRecord::businessPostalCode},
      {u"<b>Business State :</b> ", &ContactRecord::businessState},
      {u"<b>Business Street :</b> ", &ContactRecord::businessStreet},
      {u"<b>Car Phone :</b> ", &ContactRecord::carPhone},
      {u"<b>Company Main Phone :</b> ", &ContactRecord::companyMainPhone},
      {u"<b>Company Name :</b> ", &ContactRecord::companyName},
      {u"<b>Customer Id :</b> ", &ContactRecord::customerId},
      {u"<b>Postal Address :</b> ", &ContactRecord::postalAddress},
      {u"<b>Department :</b> ", &ContactRecord::department},
      {u"<b>Display Name Prefix :</b> ", &ContactRecord::originalDisplayName},
      {u"<b>Free Busy Address :</b> ", &ContactRecord::freeBusyAddress},
      {u"<b>Fullname :</b> ", &ContactRecord::fullName},
      {u"<b>Gov Id :</b> ", &ContactRecord::governmentId},
      {u"<b>Hobbies :</b> ", &ContactRecord::hobbies},
      {u"<b>Home Address :</b> ", &ContactRecord::homeAddress},
      {u"<b>Home City :</b> ", &ContactRecord::homeCity},
      {u"<b>Home Country :</b> ", &ContactRecord::homeCountry},
      {u"<b>Home Fax :</b> ", &ContactRecord::homeFax},
      {u"<b>Home Phone :</b> ", &ContactRecord::homePhone},
      {u"<b>Home Phone2 :</b> ", &ContactRecord::secondHomePhone},
      {u"<b>Home State :</b> ", &ContactRecord::homeState},
      {u"<b>Home Street :</b> ", &ContactRecord::homeStreet},
      {u"<b>isdn phone :</b> ", &ContactRecord::isdnNumber},
      {u"<b>Language :</b> ", &ContactRecord::languages},
      {u"<b>Manager Name :</b> ", &ContactRecord::managerName},
      {u"<b>Mileage :</b> ", &ContactRecord::secondMobilePhone},
      {u"<b>Mobile Phone :</b> ", &ContactRecord::mobilePhone},
      {u"<b>Nickname:</b> ", &ContactRecord::nickname},
      {u"<b>Office Location :</b> ", &ContactRecord::officeLocation},
      {u"<b>Other City :</b> ", &ContactRecord::otherCity},
      {u"<b>Other Country :</b> ", &ContactRecord::otherCountry},
      {u"<b>Other State :</b> ", &ContactRecord::otherState},
      {u"<b>Other Street :</b> ", &ContactRecord::otherStreet},
      {u"<b>Personal Homepage:</b> ", &ContactRecord::personalHomePage},
      {u"<b>Profession :</b> ", &ContactRecord::profession},
      {u"<b>Radio Phone :</b> ", &ContactRecord::radioPhone},
      {u"<b>Spouse Name :</b> ", &ContactRecord::spouseName},
      {u"<b>Suffix :</b> ", &ContactRecord::generation},
      {u"<b>Surname :</b> ", &ContactRecord::surname},
      {u"<b>Telex :</b> ", &ContactRecord::telex},
      {u"<b>ttytdd Phone :</b> ", &ContactRecord::ttyTddPhone},
  };
  std::u16string page;
  for (const Entry& e : kLines) {
    if (!e.field) {
      if (const Text body = BodyText(r.body)) Line(page, e.label, body, u"<br>");
    } else if (r.*e.field) {
      Line(page, e.label, r.*e.field, u"<br>");
    }
  }
  return page;
}

std::u16string AppointmentPage(const AppointmentRecord& r) {
  std::u16string page;
  Line(page, u"<b>Start :</b>", r.startTime, u"<BR>");
  Line(page, u"<b>End :</b>", r.endTime, u"<BR>");
  Line(page, u"<b>Location :</b>", r.location, u"<BR>");
  return page;
}

MailPage MakeMailPage(const MailRecord& record) {
  MailPage page;
  std::u16string body = BodyText(record.body).value_or(u"");
  switch (record.bodyKind) {
    case BodyKind::kPlainText:
      page.fileName = u"temp.txt";
      page.text = std::move(body);
      break;
    case BodyKind::kRtf: {
      ReadableRtf readable = MakeRtfReadable(body);
      page.fileName = readable.kind == ReadableRtf::Kind::Html ? u"temp.html" : u"temp.txt";
      page.text = std::move(readable.text);
      break;
    }
    default:
      page.fileName = u"temp.html";
      page.text = std::move(body);
      break;
  }
  return page;
}

std::u16string AttachmentText(std::u16string_view list, std::u16string_view tempDir) {
  const std::u16string prefix = std::u16string(tempDir) + u"Attachments\\";
  std::u16string text;
  text.reserve(list.size());
  size_t pos = 0;
  while (pos < list.size()) {
    const size_t hit = list.find(prefix, pos);
    if (hit == std::u16string_view::npos) {
      text.append(list.substr(pos));
      break;
    }
    text.append(list.substr(pos, hit - pos));
    pos = hit + prefix.size();
    // A same-named attachment's file sits one level down, in "~n".
    size_t p = pos;
    if (p < list.size() && list[p] == u'~') {
      ++p;
      const size_t digits = p;
      while (p < list.size() && IsDigit(list[p])) ++p;
      if (p > digits && p < list.size() && list[p] == u'\\') pos = p + 1;
    }
  }
  return text;
}

std::vector<std::u16string> AttachmentPaths(std::u16string_view list) {
  std::vector<std::u16string> paths;
  size_t pos = 0;
  while (pos < list.size()) {
    const size_t end = list.find(u" ;", pos);
    if (end == std::u16string_view::npos) break;
    if (end > pos) paths.emplace_back(list.substr(pos, end - pos));
    pos = end + 2;
  }
  return paths;
}

int32_t RecordNumberFromText(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::u16string ContentIdFile(std::u16string_view contentId, const std::vector<std::u16string>& files) {
  if (contentId.empty()) return {};
  const std::u16string id = Lower(contentId);
  const size_t at = id.find(u'@');
  const std::u16string local = at == std::u16string::npos ? id : id.substr(0, at);
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::u16string& file : files) {
      const std::u16string leaf = Lower(Leaf(file));
      const std::u16string_view name = pass == 0 ? std::u16string_view(leaf) : Stem(leaf);
      if (name == id || (!local.empty() && name == local)) return file;
    }
  }
  return {};
}
