// CPU time (user and system) used so far, for the benchmarks: by the whole
// process, or by the calling thread.
#pragma once

#include <sys/resource.h>

namespace testsupport {

inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double ThreadCpuSeconds() { return CpuSeconds(RUSAGE_THREAD); }

}  // namespace testsupport
