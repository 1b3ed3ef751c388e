// Puts what a PST message carries onto a component item through the
// operations of our own: every property but the store-internal ones, named
// properties, recipients with their type and address, data attachments by
// their bytes under their original names, embedded messages as embedded
// messages (recursively). Used for mails, the messages embedded in them, and
// contacts.
#pragma once

#include "convert/source_message.h"
#include "platform/dispatch.h"

namespace convert {

struct ContentOptions {
  // The subject is given through the item's subject put instead (the store
  // keeps a prefix marker in front of it).
  bool skipSubject = true;
};

// Properties and named properties of `set` onto `target` (an item,
// attachment or recipient). Throws what the component throws.
void PutProperties(platform::Dispatch& target, const PropertySet& set, bool skipSubject);

// Everything of `message` onto `item`: properties, recipients, attachments.
void PutMessageContent(platform::Dispatch& item, const SourceMessage& message, const ContentOptions& options = {});

// The recipient type (0x0C15) as the component's kAddRecipient takes it:
// 1 To, 2 Cc, 3 Bcc; To when absent or unknown.
int32_t RecipientTypeOf(const PropertySet& recipient);

}  // namespace convert
