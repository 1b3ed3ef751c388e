#!/usr/bin/env bash
# Runs a set of tests many times in a row and stops at the first failure:
# a check that a test does not fail at random.
#   bash scripts/repeat-tests.sh [REGEX] [COUNT]
# The defaults run the independent-reader tests 50 times over the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
regex=${1:-IndependentReaders}
count=${2:-50}
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}"
cd build
ctest -R "$regex" --repeat "until-fail:$count" --output-on-failure --timeout 600
