#include "cli/component_setup.h"

#if QPM_HAVE_COMPONENT
#include "component/messaging_component.h"
#endif

namespace cli {

platform::Status SetUpMessagingComponent() {
#if QPM_HAVE_COMPONENT
  component::RegisterMessagingComponent();
  return platform::Status::Ok();
#else
  return platform::Status::Error(platform::Status::Kind::kUnsupported,
                                 "the messaging component is not part of this build");
#endif
}

}  // namespace cli
