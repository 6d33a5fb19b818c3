#!/usr/bin/env bash
# Sets everything up if needed, builds, and runs every test: engine, processor, editor,
# renderer, host-level tests on the built bundles and Steinberg's VST3 validator. Then it
# builds and tests the engine alone, without the framework, as its own target allows; then
# the suite and the fuzzers built with AddressSanitizer and UndefinedBehaviorSanitizer, and
# last the suite built with ThreadSanitizer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/ccache-env.sh"

runner=()
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  runner=(xvfb-run -a) # hosts give plug-ins a display; so do the tests
fi
(cd "$ROOT/build" && "${runner[@]}" ctest --output-on-failure -j2 "$@")

engine_only="$ROOT/build/engine-only"
cmake -S "$ROOT" -B "$engine_only" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPINDRELLA_ENGINE_ONLY=ON \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >"$engine_only.log" 2>&1 \
  || { tail -40 "$engine_only.log"; echo "configuring the engine alone failed" >&2; exit 1; }
cmake --build "$engine_only"
ctest --test-dir "$engine_only" --output-on-failure -j2

bash "$ROOT/scripts/asan.sh"
bash "$ROOT/scripts/tsan.sh"
