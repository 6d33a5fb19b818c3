#!/usr/bin/env bash
# One fuzzer for longer than the test command's minute: state, headphone_state, audio,
# curves, sofa, wav_input, aiff_input, flac_input, tracker_packets or midi_tracker.
#   bash scripts/fuzz.sh state 3600
# New finds go to a scratch folder; an input that crashes is kept in
# build-asan/tests/fuzz/fuzz-artifacts/ and printed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="${1:?which fuzzer: state, headphone_state, audio, curves, sofa, wav_input, aiff_input, flac_input, tracker_packets or midi_tracker}" seconds="${2:-3600}"
# The build's progress goes to a log; its errors, if any, to the screen.
log="$ROOT/build-asan.build.log"
bash "$ROOT/scripts/sanitizer-build.sh" build-asan address,undefined >"$log" 2>&1 \
  || { grep -E -B2 -A12 'error|FAILED' "$log" | head -80 >&2; echo "the fuzzer build failed (full log: $log)" >&2; exit 1; }
dict=()
[[ -f "$ROOT/tests/fuzz/$name.dict" ]] && dict=("-dict=$ROOT/tests/fuzz/$name.dict")
corpus="$ROOT/tests/fuzz/corpus/$name"
[[ "$name" == sofa ]] && corpus="$ROOT/build-asan/tests/fuzz/corpus-sofa" # seeded with the default set when built
exec bash "$ROOT/tests/fuzz/run_fuzzer.sh" "$ROOT/build-asan/tests/fuzz/fuzz_$name" \
     "$corpus" --seconds "$seconds" "${dict[@]}"
