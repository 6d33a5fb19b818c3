#!/usr/bin/env bash
# Sets everything up if needed, builds, and runs every test: engine, processor,
# host-level tests on the built bundle and Steinberg's VST3 validator.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/setup.sh"

cd "$ROOT/build"
runner=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  runner=(xvfb-run -a) # hosts give plug-ins a display; so do the tests
fi
"${runner[@]}" ctest --output-on-failure -j2 "$@"
