#!/usr/bin/env bash
# Fails when the dynamic linker cannot resolve every symbol of a module.
set -euo pipefail
report=$(ldd -r "$1" 2>&1)
if grep -q "undefined symbol" <<<"$report"; then
  grep "undefined symbol" <<<"$report" >&2
  exit 1
fi
echo "all symbols of $(basename "$1") resolve"
