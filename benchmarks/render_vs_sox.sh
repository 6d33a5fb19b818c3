#!/usr/bin/env bash
# End-to-end speed and memory of spindrella-render (file in, file out) beside what a Linux
# user reaches for today: sox through the TAP AutoPanner LADSPA plug-in. Both process the
# same 2-minute stereo 48 kHz 24-bit file, alternately, five times each, in one run; the
# medians and their ratio are printed. Skipped, with a message, when sox or the TAP
# plug-in is missing (Debian packages sox and tap-plugins).
#
#   bash benchmarks/render_vs_sox.sh [path/to/spindrella-render]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$ROOT/build/render/spindrella-render}"
tap="/usr/lib/ladspa/tap_autopan.so"

skip() { echo "skipped: $*"; exit 0; }
command -v sox >/dev/null || skip "sox is not installed (apt-get install sox)"
[[ -f "$tap" ]] || skip "the TAP AutoPanner is not installed (apt-get install tap-plugins)"
[[ -x "$render" ]] || skip "no spindrella-render at $render (run scripts/main.sh)"
[[ -x /usr/bin/time ]] || skip "GNU time is not installed (apt-get install time)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --make-test-signal "$work/in.wav" --seconds 120

measure() { # label command...
  local label=$1; shift
  if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
    echo "the $label run failed:" >&2; cat "$work/stderr" >&2; exit 1
  fi
  echo "$label $(cat "$work/time")" >>"$work/results"
}
for _ in 1 2 3 4 5; do
  measure spindrella "$render" "$work/in.wav" -o "$work/spindrella.wav" --set shape=SPIN --set rate=0.5 --set sync=off
  measure sox sox "$work/in.wav" -b 24 "$work/sox.wav" ladspa "$tap" tap_autopan 0.5 100 0
done

median() { # label column
  awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$work/results" | sort -g | sed -n 3p
}
s_time=$(median spindrella 2) s_mem=$(median spindrella 3)
x_time=$(median sox 2) x_mem=$(median sox 3)
printf 'file: 2 min, stereo, 48 kHz, 24-bit in and out; median of 5\n'
awk -v st="$s_time" -v sm="$s_mem" -v xt="$x_time" -v xm="$x_mem" 'BEGIN {
  printf "  spindrella-render   %5.2f s  %6.1f MiB\n", st, sm / 1024
  printf "  sox + TAP AutoPan   %5.2f s  %6.1f MiB\n", xt, xm / 1024
  printf "  time ratio          %5.2fx\n", st / xt }'
