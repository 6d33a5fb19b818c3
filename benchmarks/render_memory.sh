#!/usr/bin/env bash
# Peak resident memory of spindrella-render, which must stay flat in the length of the
# input and in the number of files: 10 s against 10 min of input, and 1 against 500 short
# files, each rendered once. Skipped, with a message, when GNU time is missing.
#
#   bash benchmarks/render_memory.sh [path/to/spindrella-render]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$ROOT/build/render/spindrella-render}"

skip() { echo "skipped: $*"; exit 0; }
[[ -x "$render" ]] || skip "no spindrella-render at $render (run scripts/main.sh)"
[[ -x /usr/bin/time ]] || skip "GNU time is not installed (apt-get install time)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak() { # label command...: prints the label and the peak resident memory in MiB
  local label=$1; shift
  if ! /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>"$work/stderr"; then
    echo "failed: $label" >&2; cat "$work/stderr" >&2; exit 1
  fi
  awk -v l="$label" '{ printf "  %-32s %7.1f MiB\n", l, $1 / 1024 }' "$work/peak"
}

"$render" --make-test-signal "$work/short.wav" --seconds 10
"$render" --make-test-signal "$work/long.wav" --seconds 600
mkdir "$work/many" "$work/one"
"$render" --make-test-signal "$work/many/take-1.wav" --seconds 2
for i in $(seq 2 500); do cp "$work/many/take-1.wav" "$work/many/take-$i.wav"; done

echo "peak resident memory, stereo 48 kHz 24-bit"
peak "render of 10 s" "$render" "$work/short.wav" -o "$work/short-out.wav"
peak "render of 10 min" "$render" "$work/long.wav" -o "$work/long-out.wav"
peak "1 file of 2 s" "$render" "$work/many/take-1.wav" -o "$work/one/"
peak "500 files of 2 s" "$render" "$work/many/"*.wav -o "$work/out/"
peak "--make-test-signal 10 s" "$render" --make-test-signal "$work/signal-short.wav" --seconds 10
peak "--make-test-signal 10 min" "$render" --make-test-signal "$work/signal-long.wav" --seconds 600
