// The C runtime's rand() as the Windows runtime computes it, so that names built
// from it come out as they would there: a per-thread linear congruential
// generator whose state starts at 1 on every thread.
#pragma once

namespace platform {

// 0..32767; the first values on a fresh thread are 41, 18467, 6334, 26500, 19169.
int CrtRand();

// Restarts this thread's sequence.
void CrtSrand(unsigned seed);

}  // namespace platform
