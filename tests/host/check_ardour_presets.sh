#!/usr/bin/env bash
# Ardour, Debian's, headless (its Lua interpreter, on a dummy audio engine), as a user finds
# the plug-ins in it: each a spatial plug-in with "Default" and the twenty factory presets
# in its preset list, and a preset that loads by its name.
#   check_ardour_presets.sh LV2-VOCABULARY-FOLDER BUNDLE...
set -euo pipefail
vocabulary="$1"; shift  # LV2's own bundles, which name the plug-in classes
path="$vocabulary"
for bundle in "$@"; do path="$(dirname "$bundle"):$path"; done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/presets.lua" <<LUA
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)
assert (create_session ("$scratch/session", "presets", 48000))
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
  if p.type == ARDOUR.PluginType.LV2 and string.find (p.unique_id, "urn:kelvaro:", 1, true) then
    local n = 0
    for pset in p:get_presets ():iter () do n = n + 1 end
    local proc = ARDOUR.LuaAPI.new_plugin (Session, p.unique_id, ARDOUR.PluginType.LV2, "HELICOPTER")
    local loaded = not proc:isnil () and proc:to_insert ():plugin (0):last_preset ().label or "nothing"
    print ("FOUND|" .. p.unique_id .. "|" .. p.category .. "|" .. n .. "|" .. loaded)
  end
end
close_session ()
LUA
report=$(cd "$scratch" && env HOME="$scratch" LV2_PATH="$path" timeout 120 ardour7-lua "$scratch/presets.lua" 2>&1) \
  || { echo "$report" | tail -20 >&2; echo "FAILED: ardour7-lua" >&2; exit 1; }
found=$(grep '^FOUND|' <<<"$report" | sort -u)
echo "$found"
# Default and the twenty; the headphone plug-in's path presets after them.
for listed in urn:kelvaro:spindrella:21 urn:kelvaro:spindrella-headphones:27; do
  uri="${listed%:*}" count="${listed##*:}"
  grep -qxF "FOUND|$uri|Spatial Plugin|$count|HELICOPTER" <<<"$found" \
    || { echo "FAILED: Ardour does not list $uri as a spatial plug-in with $count presets that load" >&2; exit 1; }
done
echo "Ardour: both plug-ins spatial, each with Default and the twenty factory presets (the headphone plug-in with its six of the path), HELICOPTER loaded by name"
