#include "res/resources.h"

#include <QtCore/QtGlobal>

static void InitImagesResource() { Q_INIT_RESOURCE(images); }

namespace res {

void InitResources() {
  static const bool done = (InitImagesResource(), true);
  (void)done;
}

}  // namespace res
