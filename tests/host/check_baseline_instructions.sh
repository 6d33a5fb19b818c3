#!/usr/bin/env bash
# Hosts on x86-64 processors without AVX load our binaries too: outside the functions
# chosen at run time on a processor that has them (named ...Avx2), no instruction may be
# VEX-encoded (AVX, AVX2, FMA) or use a 256-bit register.
#   check_baseline_instructions.sh BINARY...
set -euo pipefail
status=0
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
for binary in "$@"; do
  objdump -d --no-show-raw-insn -C "$binary" >"$listing"
  found=$(awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $0; next }
    NF >= 2 && ($2 ~ /^v/ || /%ymm/) && fn !~ /Avx2/ { count[fn]++ }
    END { for (f in count) print "  " count[f] " in " f }' "$listing")
  chosen=$(grep -c '^[0-9a-f]* <.*Avx2.*>:$' "$listing" || true)
  if [[ -n "$found" ]]; then
    echo "$binary: AVX instructions outside the functions chosen at run time:"
    echo "$found" | head -20
    status=1
  else
    echo "$binary: plain x86-64 outside $chosen functions chosen at run time"
  fi
done
exit $status
