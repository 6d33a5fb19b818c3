#!/usr/bin/env bash
# What lv2info, an LV2 host's own inspection tool, reads from a built bundle: the
# plug-in by its URI and name, with a stereo input and a stereo output, its saved state,
# and the parameters it declares, in host order.
#   check_lv2info.sh BUNDLE URI NAME "PARAMETER IDS..."
set -euo pipefail
bundle="$1" uri="$2" name="$3" expected="$4"
info=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")
echo "$info"

fail() { echo "FAILED: $*" >&2; exit 1; }
grep -q "Name: *$name$" <<<"$info" || fail "no plug-in named $name"
grep -q "Author: *Kelvaro$" <<<"$info" || fail "the author is not Kelvaro"
grep -q "state#interface" <<<"$info" || fail "no state interface"
inputs=$(awk '/Type:.*AudioPort/ { audio = 1; next } audio && /InputPort/ { n++ } { audio = 0 } END { print n + 0 }' <<<"$info")
outputs=$(awk '/Type:.*AudioPort/ { audio = 1; next } audio && /OutputPort/ { n++ } { audio = 0 } END { print n + 0 }' <<<"$info")
[[ "$inputs" == 2 && "$outputs" == 2 ]] || fail "audio ports: $inputs in, $outputs out (expected 2 and 2)"
grep -q "Designation: .*port-groups#left" <<<"$info" && grep -q "Designation: .*port-groups#right" <<<"$info" \
  || fail "the audio ports are not a left/right pair"
echo "lv2info: $name with 2 audio inputs and 2 audio outputs"

# The parameters, as the bundle declares them to hosts, in host order.
declared=$(awk '/patch:writable/ { on = 1; next }
                on { name = $0; gsub(/[ \t,;]/, "", name); sub(/^plug:/, "", name); print name; if (/;/) exit }' "$bundle/dsp.ttl" \
           | tr '\n' ' ' | sed 's/ $//')
[[ "$declared" == "$expected" ]] || fail "declared parameters: '$declared'"
echo "dsp.ttl: its $(wc -w <<<"$expected") parameters in host order"
