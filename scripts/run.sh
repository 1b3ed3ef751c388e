#!/usr/bin/env bash
# Installs what is missing, builds the program, writes a sample PST to open,
# and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}"

mkdir -p samples
if [ -x build/tools/make-pst ]; then
  build/tools/make-pst sample samples/sample.pst
  echo "Sample PST ready to open: $PWD/samples/sample.pst"
fi
cd samples
exec ../build/app/quarnelpsttomsg "$@"
