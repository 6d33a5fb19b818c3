#!/usr/bin/env bash
# One fuzzer for longer than the test command's minute: state, audio or curves.
#   bash scripts/fuzz.sh state 3600
# New finds go to a scratch folder; an input that crashes is kept in
# build-asan/tests/fuzz/fuzz-artifacts/ and printed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="${1:?which fuzzer: state, audio or curves}" seconds="${2:-3600}"
bash "$ROOT/scripts/sanitizer-build.sh" build-asan address,undefined >/dev/null
dict=()
[[ -f "$ROOT/tests/fuzz/$name.dict" ]] && dict=("-dict=$ROOT/tests/fuzz/$name.dict")
exec bash "$ROOT/tests/fuzz/run_fuzzer.sh" "$ROOT/build-asan/tests/fuzz/fuzz_$name" \
     "$ROOT/tests/fuzz/corpus/$name" --seconds "$seconds" "${dict[@]}"
