// The converter's set-up step: makes the messaging component creatable.
#pragma once

#include "platform/status.h"

namespace cli {
platform::Status SetUpMessagingComponent();
}
