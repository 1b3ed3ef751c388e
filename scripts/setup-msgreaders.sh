#!/usr/bin/env bash
# Installs the npm MSG readers the tests run (tests/msgreaders, versions pinned
# by its package-lock.json) into tests/msgreaders/node_modules, and node with
# npm from Debian when the machine has neither.
set -euo pipefail
cd "$(dirname "$0")/../tests/msgreaders"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
fi

npm ci --no-audit --no-fund --loglevel=error
