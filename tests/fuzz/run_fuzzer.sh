#!/usr/bin/env bash
# Runs one fuzzer for a bounded time from its committed corpus, seeded, in a scratch copy
# of the corpus (new finds stay out of the repository; a crash input is kept in the
# build folder and printed). Exit status: the fuzzer's.
#
#   run_fuzzer.sh FUZZER CORPUS SECONDS [-dict=FILE]
set -euo pipefail
fuzzer="$1" corpus="$2" seconds="$3"; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$(dirname "$fuzzer")/fuzz-artifacts/$(basename "$fuzzer")/"
mkdir -p "$artifacts"
"$fuzzer" -seed=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
          -artifact_prefix="$artifacts" "$@" "$work" "$corpus"
