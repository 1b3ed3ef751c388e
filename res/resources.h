// The program's pictures as Qt resources under ":/res/".
#pragma once

namespace res {

// Registers the resources of this static library; safe to call repeatedly.
void InitResources();

}  // namespace res
