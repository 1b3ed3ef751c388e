// Where a long job reports how far it has come: the scan's folder walk, the
// conversion's writers. The front end owns the range (a bar of 0 to 100 in the
// window) and keeps positions outside it to its ends.
//
// Called from the job's thread; an implementation that shows the position
// carries it to its own thread and may drop positions overtaken by newer
// ones.
#pragma once

namespace platform {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetPosition(int position) = 0;
};

}  // namespace platform
