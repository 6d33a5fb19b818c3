#!/usr/bin/env bash
# End-to-end speed of spindrella-render through the measured head (file in, file out)
# beside ffmpeg's sofalizer with the same SOFA set, which is what a Linux user reaches for
# to hear a file on headphones (and which holds its sources still, while SPIN moves
# ours). Both process the same 2-minute stereo 48 kHz 24-bit file, alternately, five times
# each, in one run; the medians and their ratios are printed. Given a second renderer
# (an earlier build), it is timed in the same run too. Skipped, with a message, when
# ffmpeg or its sofalizer is missing (Debian package ffmpeg).
#
#   bash benchmarks/render_vs_sofalizer.sh [path/to/spindrella-render [path/to/an/earlier/spindrella-render]]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$ROOT/build/render/spindrella-render}"
earlier="${2:-}"
sofa=/usr/share/libmysofa/default.sofa

skip() { echo "skipped: $*"; exit 0; }
command -v ffmpeg >/dev/null || skip "ffmpeg is not installed (apt-get install ffmpeg)"
ffmpeg -hide_banner -filters 2>/dev/null | grep sofalizer >/dev/null || skip "this ffmpeg has no sofalizer"
[[ -x "$render" ]] || skip "no spindrella-render at $render (run scripts/main.sh)"
[[ -x /usr/bin/time ]] || skip "GNU time is not installed (apt-get install time)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --make-test-signal "$work/in.wav" --seconds 120 >/dev/null

measure() { # label command...
  # Wall time to the microsecond (GNU time's is to the hundredth, too coarse for a quarter
  # of a second); CPU time from GNU time.
  local label=$1 start end; shift
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr"; then
    echo "the $label run failed:" >&2; cat "$work/stderr" >&2; exit 1
  fi
  end=$EPOCHREALTIME
  echo "$label $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(cat "$work/time")" >>"$work/results"
}
spindrella() { # binary label
  measure "$2" "$1" "$work/in.wav" -o "$work/$2.wav" --head measured --set shape=SPIN --set sync=off --set rate=0.5 --set width=90
}
for _ in 1 2 3 4 5; do
  spindrella "$render" spindrella
  [[ -z "$earlier" ]] || spindrella "$earlier" earlier
  measure sofalizer ffmpeg -nostdin -v error -y -i "$work/in.wav" -af "sofalizer=sofa=$sofa:type=freq" -c:a pcm_s24le "$work/sofalizer.wav"
done

median() { # label column
  awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$work/results" | sort -g | sed -n 3p
}
printf 'file: 2 min, stereo, 48 kHz, 24-bit in and out; median of 5 (wall time, and user + system CPU)\n'
row() { # label name
  awk -v t="$(median "$1" 2)" -v u="$(median "$1" 3)" -v s="$(median "$1" 4)" -v n="$2" \
    'BEGIN { printf "  %-34s %6.3f s  (CPU %5.2f s)\n", n, t, u + s }'
}
row spindrella "spindrella-render, measured head"
[[ -z "$earlier" ]] || row earlier "the earlier spindrella-render"
row sofalizer "ffmpeg sofalizer (still)"
awk -v s="$(median spindrella 2)" -v f="$(median sofalizer 2)" -v e="$( [[ -n "$earlier" ]] && median earlier 2 || echo 0)" 'BEGIN {
  printf "  spindrella / sofalizer wall time   %5.2fx\n", s / f
  if (e > 0) printf "  earlier / spindrella wall time     %5.2fx (the speed-up)\n", e / s }'
