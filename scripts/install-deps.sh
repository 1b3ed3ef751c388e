#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, when they are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libpff-dev libbfio-dev  # the system's libpff: the tests' reader (and QPM_SYSTEM_LIBPFF=ON)
  zlib1g-dev patch  # the vendored libpff (third_party/libpff): zlib, and its patches applied at configure time
  libssl-dev  # SHA-256 of the written files
  libgtest-dev
  # independent readers that tests check our files against
  pff-tools python3-pypff pst-utils python3-olefile libemail-outlook-message-perl
  libemail-address-perl  # msgconvert needs it at run time; its package only recommends it
  libolecf-utils  # olecfinfo, a second compound-file reader
  # offscreen GUI tests and screenshots
  xvfb xauth
  # the scan's fuzz target: clang with its libFuzzer and sanitizer runtimes
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
