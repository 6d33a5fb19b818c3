#!/usr/bin/env bash
# What lv2info, an LV2 host's own inspection tool, reads from a built bundle: the
# plug-in by its URI and name, with a stereo input and a stereo output, its saved state,
# a spatial plug-in (given LV2's own vocabulary bundles, core.lv2 and the rest, which name the classes),
# the factory presets, the parameters it declares, in host order, and a stable version.
#   check_lv2info.sh BUNDLE URI NAME ["PARAMETER IDS..." [MINOR.MICRO [LV2-VOCABULARY-FOLDER ["MORE PRESETS|..."]]]]
set -euo pipefail
bundle="$1" uri="$2" name="$3" expected="${4:-}" version="${5:-}" vocabulary="${6:-}" more="${7:-}"
info=$(LV2_PATH="$(dirname "$bundle")${vocabulary:+:$vocabulary}" lv2info "$uri")
echo "$info"

fail() { echo "FAILED: $*" >&2; exit 1; }
grep -q "Name: *$name$" <<<"$info" || fail "no plug-in named $name"
grep -q "Author: *Kelvaro$" <<<"$info" || fail "the author is not Kelvaro"
grep -q "Author \(Email\|Homepage\)" <<<"$info" && fail "an author e-mail or home page that is not one"
grep -q "state#interface" <<<"$info" || fail "no state interface"
# Each port's types, in whatever order lilv lists them.
audio_ports() { # InputPort or OutputPort
  awk -v kind="$1" 'function tally() { if (audio && has) n++; audio = has = 0 }
                    /^\tPort [0-9]+:/ { tally() }
                    /#AudioPort/ { audio = 1 }
                    $0 ~ "#" kind { has = 1 }
                    END { tally(); print n + 0 }' <<<"$info"
}
inputs=$(audio_ports InputPort)
outputs=$(audio_ports OutputPort)
[[ "$inputs" == 2 && "$outputs" == 2 ]] || fail "audio ports: $inputs in, $outputs out (expected 2 and 2)"
grep -q "Designation: .*port-groups#left" <<<"$info" && grep -q "Designation: .*port-groups#right" <<<"$info" \
  || fail "the audio ports are not a left/right pair"
echo "lv2info: $name with 2 audio inputs and 2 audio outputs"

# The parameters, as the bundle declares them to hosts, in host order (when given).
if [[ -n "$expected" ]]; then
  declared=$(awk '/patch:writable/ { on = 1; next }
                  on { name = $0; gsub(/[ \t,;]/, "", name); sub(/^plug:/, "", name); print name; if (/;/) exit }' "$bundle/dsp.ttl" \
             | tr '\n' ' ' | sed 's/ $//')
  [[ "$declared" == "$expected" ]] || fail "declared parameters: '$declared'"
  echo "dsp.ttl: its $(wc -w <<<"$expected") parameters in host order"
fi

# LV2 hosts hide minor version 0 and treat odd versions as development ones.
minor=$(sed -n 's/^[ \t]*lv2:minorVersion \([0-9]*\) ;$/\1/p' "$bundle/dsp.ttl")
micro=$(sed -n 's/^[ \t]*lv2:microVersion \([0-9]*\) ;$/\1/p' "$bundle/dsp.ttl")
revision=$(sed -n 's/^[ \t]*doap:revision "\(.*\)" ;$/\1/p' "$bundle/dsp.ttl")
[[ -n "$minor" && -n "$micro" ]] || fail "no lv2:minorVersion or lv2:microVersion"
(( minor > 0 && minor % 2 == 0 && micro % 2 == 0 )) || fail "version $minor.$micro is not a stable one"
[[ "$revision" == "$minor.$micro" ]] || fail "doap:revision $revision, version $minor.$micro"
[[ -z "$version" || "$minor.$micro" == "$version" ]] || fail "version $minor.$micro, not $version"
echo "dsp.ttl: stable version $minor.$micro"

# Sorted with the spatial plug-ins, by hosts that sort by kind.
if [[ -n "$vocabulary" ]]; then
  grep -q "^[[:space:]]*Class: *Spatial Plugin$" <<<"$info" || fail "not a spatial plug-in: $(grep -m1 'Class:' <<<"$info")"
  echo "lv2info: a Spatial Plugin"
fi

# "Default" and the twenty factory presets, by name, and the plug-in's own after them.
presets=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t  / { sub(/^[ \t]+/, ""); print; next } on { exit }' <<<"$info" | sort)
wanted=$( { printf '%s\n' Default "SLOW ORBIT" "ROOM SWAY" "WALK PAST" HELICOPTER "BEHIND YOU" "WIDE STAGE" "TAPE DRIFT" \
  "OVER SHOULDER" "PASSING CAR" STROBE "GLITCH SCATTER" "SPIRAL RUSH" "FIGURE 8" ZIGZAG DRUNK WHIRLPOOL STAIRCASE BOUNCE \
  HEARTBEAT "PANIC ROOM"; if [[ -n "$more" ]]; then tr '|' '\n' <<<"$more"; fi; } | sort)
[[ "$presets" == "$wanted" ]] || fail "presets: $(tr '\n' ',' <<<"$presets")"
echo "lv2info: Default, the twenty factory presets${more:+ and $(tr '|' ',' <<<"$more")}"
