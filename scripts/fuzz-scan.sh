#!/usr/bin/env bash
# Fuzzes the scan: scripts/fuzz.sh scan [SECONDS] [extra libFuzzer flags...]
exec bash "$(dirname "$0")/fuzz.sh" scan "$@"
