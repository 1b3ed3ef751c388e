#include "cli/component_setup.h"

namespace cli {

// TODO(merge): register the component library's session here once it is in
// the build (its registration function); until then nothing is registered.
platform::Status SetUpMessagingComponent() {
  return platform::Status::Error(platform::Status::Kind::kUnsupported,
                                 "the messaging component is not part of this build");
}

}  // namespace cli
