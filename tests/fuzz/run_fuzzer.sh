#!/usr/bin/env bash
# Runs one fuzzer from its committed corpus, seeded, in a scratch copy of the corpus (new
# finds stay out of the repository; a crash input is kept in the build folder and
# printed). Bounded by a number of executions, every machine runs the same inputs; bounded
# by time, a faster machine gets further. Exit status: the fuzzer's.
#
#   run_fuzzer.sh FUZZER CORPUS --runs N    [libFuzzer flags...]
#   run_fuzzer.sh FUZZER CORPUS --seconds S [libFuzzer flags...]
set -euo pipefail
fuzzer="$1" corpus="$2" bound="$3" amount="$4"; shift 4
case "$bound" in
  --runs) limit="-runs=$amount" ;;
  --seconds) limit="-max_total_time=$amount" ;;
  *) echo "run_fuzzer.sh: bound by --runs N or --seconds S, not $bound" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$(dirname "$fuzzer")/fuzz-artifacts/$(basename "$fuzzer")/"
mkdir -p "$artifacts"
# libFuzzer cuts inputs at 1 MiB unless told otherwise; a seed larger than that (a whole
# SOFA file) is worth nothing cut.
largest=$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -n 1)
length=()
(( ${largest:-0} > 1048576 )) && length=("-max_len=$largest")
"$fuzzer" -seed=1 "$limit" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
          -artifact_prefix="$artifacts" "${length[@]}" "$@" "$work" "$corpus"
