// Puts what a PST message carries onto a component item through the
// operations of our own: every property but the store-internal ones, named
// properties, recipients with their type and address, data attachments by
// their bytes under their original names, embedded messages as embedded
// messages (recursively). Used for mails, the messages embedded in them, and
// contacts.
#pragma once

#include <string>
#include <vector>

#include "convert/source_message.h"
#include "platform/dispatch.h"

namespace convert {

struct ContentOptions {
  // The subject is given through the item's subject put instead; when not,
  // it is put as a property, without the prefix marker the store may keep
  // in front of it.
  bool skipSubject = true;
};

// What the component would not take: one refused property costs only
// itself, and is named here for the report.
struct ContentNotes {
  std::vector<std::string> refused;
  std::string Text() const;  // empty when nothing was refused
};

// Properties and named properties of `set` onto `target` (an item,
// attachment or recipient). Error values and objects are not properties to
// carry and are left out.
void PutProperties(platform::Dispatch& target, const PropertySet& set, bool skipSubject, ContentNotes& notes);

// Everything of `message` onto `item`: properties, recipients, attachments.
// Refused properties are noted; other refusals (a recipient, an attachment)
// throw what the component throws.
void PutMessageContent(platform::Dispatch& item, const SourceMessage& message, ContentNotes& notes,
                       const ContentOptions& options = {});

// The recipient type (0x0C15) as the component's kAddRecipient takes it:
// 1 To, 2 Cc, 3 Bcc; To when absent or unknown.
int32_t RecipientTypeOf(const PropertySet& recipient);

}  // namespace convert
