#include "convert/message_content.h"

#include "platform/messaging_ids.h"

namespace convert {

namespace {

constexpr uint16_t kSubject = 0x0037;
constexpr uint16_t kRecipientType = 0x0C15;
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kAddressType = 0x3002;
constexpr uint16_t kEmailAddress = 0x3003;

std::u16string TextOr(const PropertySet& set, uint16_t id) { return set.Text(id).value_or(u""); }

}  // namespace

int32_t RecipientTypeOf(const PropertySet& recipient) {
  const auto type = recipient.Int32(kRecipientType);
  if (!type) return messaging::kRecipientTo;
  const int32_t t = *type & 0x0F;  // the high bits flag resent and previously-sent recipients
  return t == messaging::kRecipientCc || t == messaging::kRecipientBcc ? t : messaging::kRecipientTo;
}

void PutProperties(platform::Dispatch& target, const PropertySet& set, bool skipSubject) {
  for (const auto& p : set.properties) {
    if (skipSubject && p.id() == kSubject) continue;
    target.Call(messaging::kSetProperty, {static_cast<int32_t>(p.tag), p.value});
  }
  for (const auto& n : set.named) {
    platform::Variant name = n.number ? platform::Variant(static_cast<int32_t>(*n.number)) : platform::Variant(n.name);
    target.Call(messaging::kSetNamedProperty, {n.guid, name, static_cast<int32_t>(n.type), n.value});
  }
}

void PutMessageContent(platform::Dispatch& item, const SourceMessage& message, const ContentOptions& options) {
  PutProperties(item, message.props, options.skipSubject);

  for (const auto& r : message.recipients) {
    const platform::Variant recipient =
        item.Call(messaging::kAddRecipient,
                  {TextOr(r, kDisplayName), TextOr(r, kEmailAddress), TextOr(r, kAddressType), RecipientTypeOf(r)});
    if (recipient.type() == platform::Variant::Type::kDispatch && recipient.dispatch())
      PutProperties(*recipient.dispatch(), r, false);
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
    PutProperties(*attachment.dispatch(), a.props, false);
    if (a.kind == SourceAttachment::Kind::kMessage) {
      const platform::DispatchPtr inner = attachment.dispatch()->Get(messaging::kEmbeddedMessage).dispatch();
      if (auto subject = a.embedded->Subject()) inner->Put(messaging::kSubjectText, *subject);
      PutMessageContent(*inner, *a.embedded, options);
    }
  }
}

}  // namespace convert
