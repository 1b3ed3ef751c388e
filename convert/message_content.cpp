#include "convert/message_content.h"

#include "platform/messaging_ids.h"
#include "platform/text.h"

namespace convert {

namespace {

constexpr uint16_t kSubject = 0x0037;
constexpr uint32_t kSubjectTag = 0x0037001F;
constexpr uint16_t kRecipientType = 0x0C15;
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kAddressType = 0x3002;
constexpr uint16_t kEmailAddress = 0x3003;

constexpr uint16_t kHtml = 0x1013;
constexpr uint32_t kInternetCodepageTag = 0x3FDE0003;

std::u16string TextOr(const PropertySet& set, uint16_t id, uint32_t codePage) {
  return set.Text(id, codePage).value_or(u"");
}

}  // namespace

int32_t RecipientTypeOf(const PropertySet& recipient) {
  const auto type = recipient.Int32(kRecipientType);
  if (!type) return messaging::kRecipientTo;
  const int32_t t = *type & 0x0F;  // the high bits flag resent and previously-sent recipients
  return t == messaging::kRecipientCc || t == messaging::kRecipientBcc ? t : messaging::kRecipientTo;
}

std::string ContentNotes::Text() const {
  if (refused.empty()) return {};
  std::string text = std::to_string(refused.size()) + " properties refused by the component:";
  for (size_t i = 0; i < refused.size() && i < 10; ++i) text += " " + refused[i];
  if (refused.size() > 10) text += " ...";
  return text;
}

void PutProperties(platform::Dispatch& target, const PropertySet& set, bool skipSubject, ContentNotes& notes) {
  auto carried = [](uint16_t type) {
    const uint16_t base = type & 0x0FFF;
    return base != 0x0000 && base != 0x0001 && base != 0x000A && base != 0x000D;  // unspecified, null, error, object
  };
  for (const auto& p : set.properties) {
    if ((skipSubject && p.id() == kSubject) || !carried(p.type())) continue;
    try {
      target.Call(messaging::kSetProperty, {static_cast<int32_t>(p.tag), p.value});
    } catch (const platform::DispatchError&) {
      notes.refused.push_back(TagText(p.tag));
    }
  }
  for (const auto& n : set.named) {
    if (!carried(n.type)) continue;
    platform::Variant name = n.number ? platform::Variant(static_cast<int32_t>(*n.number)) : platform::Variant(n.name);
    try {
      target.Call(messaging::kSetNamedProperty, {n.guid, name, static_cast<int32_t>(n.type), n.value});
    } catch (const platform::DispatchError&) {
      notes.refused.push_back(platform::Utf16ToUtf8(n.guid) + "/" +
                              (n.number ? std::to_string(*n.number) : platform::Utf16ToUtf8(n.name)));
    }
  }
}

void PutMessageContent(platform::Dispatch& item, const SourceMessage& message, ContentNotes& notes,
                       const ContentOptions& options) {
  PutProperties(item, message.props, true, notes);
  // The subject goes without the prefix marker the store may keep in front.
  if (!options.skipSubject)
    if (const auto subject = message.Subject()) {
      try {
        item.Call(messaging::kSetProperty, {static_cast<int32_t>(kSubjectTag), *subject});
      } catch (const platform::DispatchError&) {
        notes.refused.push_back(TagText(kSubjectTag));
      }
    }
  // The HTML goes as the store keeps it, in the code page it names; one it
  // does not name is the message's, not the UTF-8 of an HTML text put before.
  if (const SourceProperty* html = message.props.Find(kHtml);
      html && html->type() == 0x0102 && !message.props.Find(kInternetCodepageTag >> 16))
    item.Call(messaging::kSetProperty,
              {static_cast<int32_t>(kInternetCodepageTag), static_cast<int32_t>(message.CodePage())});

  for (const auto& r : message.recipients) {
    const platform::Variant recipient =
        item.Call(messaging::kAddRecipient,
                  {TextOr(r, kDisplayName, message.CodePage()), TextOr(r, kEmailAddress, message.CodePage()),
                   TextOr(r, kAddressType, message.CodePage()), RecipientTypeOf(r)});
    if (recipient.type() == platform::Variant::Type::kDispatch && recipient.dispatch())
      PutProperties(*recipient.dispatch(), r, false, notes);
  }

  for (const auto& a : message.attachments) {
    platform::Variant attachment;
    if (a.kind == SourceAttachment::Kind::kMessage) {
      if (!a.embedded) continue;
      attachment = item.Call(messaging::kAddEmbeddedMessage);
    } else {
      attachment = item.Call(messaging::kAddAttachment, {a.data});
    }
    if (attachment.type() != platform::Variant::Type::kDispatch || !attachment.dispatch()) continue;
    PutProperties(*attachment.dispatch(), a.props, false, notes);
    if (a.kind == SourceAttachment::Kind::kMessage) {
      const platform::DispatchPtr inner = attachment.dispatch()->Get(messaging::kEmbeddedMessage).dispatch();
      if (auto subject = a.embedded->Subject()) inner->Put(messaging::kSubjectText, *subject);
      PutMessageContent(*inner, *a.embedded, notes, options);
    }
  }
}

}  // namespace convert
