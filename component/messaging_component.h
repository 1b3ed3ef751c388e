// The messaging component: session, folder, item collection, item,
// recipient and attachment objects answering the dispatch ids of
// platform/messaging_ids.h, with MSG files written beneath them.
//
// session.InitialiseSession(...)            accepted, nothing to set up
// session.DefaultFolderOfKind(16)           a folder whose items are saved by SaveToFile
// session.FolderForPath(dir)                a folder whose SaveItem writes "<dir>/<name>.msg"
// folder.ItemCollection                     its item collection
// items.AddItemOfKind(0 | 2)                a new mail (IPM.Note) or contact (IPM.Contact)
// item.SaveToFile(path, 3)                  writes the item as an MSG file at path; an
//                                           existing file is an error, never replaced
// item.SaveItem()                           a contact is named from its display name, else
//                                           its file-under name, else given name and surname;
//                                           an existing name takes " (2)", " (3)" and so on
//
// Every failure raises platform::DispatchError; save failures carry the
// writer's first error as their text and leave no file behind.
#pragma once

#include "platform/status.h"

#include "platform/dispatch.h"
#include "platform/writable_file.h"

namespace component {

// Registers the session under messaging::kSessionProgId: the set-up step a
// conversion runs before it creates a session. Always succeeds; the status is
// the set-up step's contract (see ConversionSetup::registerComponent).
platform::Status RegisterMessagingComponent();

// A session whose saves make their files through `maker` (tests hand in a
// failing one). The maker must outlive every object of the session.
platform::DispatchPtr CreateSession(platform::FileMaker& maker = platform::FileMaker::Real());

// DispatchError codes of the component's own failures.
constexpr int32_t kErrorFileExists = static_cast<int32_t>(0x80030050);  // target exists; nothing replaced
constexpr int32_t kErrorInvalidArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t kErrorWriteFault = static_cast<int32_t>(0x8003001D);
constexpr int32_t kErrorDiskFull = static_cast<int32_t>(0x80030070);

}  // namespace component
