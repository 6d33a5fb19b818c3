#!/usr/bin/env bash
# The package in a fresh Debian 12 root (a copy of the kept minbase tree): installed with
# apt, which brings its dependencies from the archive; both plug-ins' bundles loaded from
# /usr/lib/vst3 and /usr/lib/lv2 (Steinberg's validator, lv2info); the renderer's version,
# manual page and renders through both heads; then purged, leaving nothing of it.
#   install_in_fresh_root.sh PACKAGE.deb VALIDATOR     (as root)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
package="$1" validator="$2"
log() { printf '[fresh root] %s\n' "$*" >&2; }
die() { printf '[fresh root] FAILED: %s\n' "$*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, chroot)"

source "$ROOT/scripts/fresh-root.sh"
TREE="$FRESH_CACHE/package-root"
trap 'fresh_root_undo "$TREE"' EXIT
fresh_root_copy "$TREE"
in_root() { # command...: as root inside the tree, with a clean environment
  chroot "$TREE" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
apt_in_root() { # apt-get arguments...: its words shown only when it fails
  in_root apt-get -q -y "$@" >"$TREE.apt.log" 2>&1 || { tail -30 "$TREE.apt.log" >&2; die "apt-get $*"; }
}

name=$(basename "$package")
cp "$package" "$TREE/tmp/$name"
apt_in_root update
apt_in_root install "/tmp/$name"
in_root dpkg -s spindrella | grep -q '^Status: install ok installed$' || die "the package is not installed"
log "installed $name with its dependencies"

# Both plug-ins as hosts find them: system-wide.
cp "$validator" "$TREE/usr/local/bin/vst3-validator"
for bundle in "Spindrella.vst3" "Spindrella Headphones.vst3"; do
  report=$(in_root vst3-validator "/usr/lib/vst3/$bundle" 2>&1) || { echo "$report" | tail -30 >&2; die "the validator on $bundle"; }
  grep -qE "[1-9][0-9]* tests failed" <<<"$report" && { echo "$report" | grep -B2 -i "fail" >&2; die "the validator on $bundle"; }
  log "validator: /usr/lib/vst3/$bundle: $(grep -oE '[0-9]+ tests passed, [0-9]+ tests failed' <<<"$report" | tail -n 1)"
done
apt_in_root install lilv-utils
cp "$ROOT/tests/host/check_lv2info.sh" "$TREE/tmp/check_lv2info.sh"
for plugin in "Spindrella|urn:kelvaro:spindrella" "Spindrella Headphones|urn:kelvaro:spindrella-headphones"; do
  plugin_name="${plugin%%|*}" uri="${plugin#*|}" more=""
  [[ "$plugin_name" == "Spindrella Headphones" ]] && more="FLY-BY|OVERHEAD LOOP|CLOSE ON THE BEAT|WHISPER|DISTANT ORBIT|SLINGSHOT"
  in_root bash /tmp/check_lv2info.sh "/usr/lib/lv2/$plugin_name.lv2" "$uri" "$plugin_name" "" "" "" "$more" >"$TREE.lv2info.log" 2>&1 \
    || { cat "$TREE.lv2info.log" >&2; die "lv2info on $uri"; }
  log "lv2info: $uri, $(grep -o 'stable version .*' "$TREE.lv2info.log"), its presets"
  # The VST3 preset files where VST3 hosts browse them.
  presets=$(find "$TREE/usr/share/vst3/presets/Kelvaro/$plugin_name" -name '*.vstpreset' | wc -l)
  wanted=20; [[ "$plugin_name" == "Spindrella Headphones" ]] && wanted=26   # and the six of the path in space
  [[ "$presets" == "$wanted" ]] || die "$presets VST3 preset files for $plugin_name, not $wanted"
done

# The renderer, its page, and renders through both heads (the measured one reads the
# default set that libmysofa1 installs).
version=$(dpkg-deb -f "$package" Version)
[[ "$(in_root spindrella-render --version | head -n 1)" == "spindrella-render $version" ]] || die "spindrella-render --version"
in_root zcat /usr/share/man/man1/spindrella-render.1.gz | grep -q "^\.TH SPINDRELLA-RENDER \"1\"" || die "no manual page"
in_root spindrella-render --make-test-signal /tmp/in.wav --seconds 2 >/dev/null
in_root spindrella-render /tmp/in.wav -o /tmp/speakers.wav --preset "SLOW ORBIT" >/dev/null || die "a render"
in_root spindrella-render /tmp/in.wav -o /tmp/headphones.wav --preset "SLOW ORBIT" --head measured >/dev/null \
  || die "a render through the measured head"
for out in speakers headphones; do
  (( $(stat -c %s "$TREE/tmp/$out.wav") > 2 * 48000 * 2 * 3 )) || die "$out.wav is shorter than its input"
done
# The set it read, and the ring made of it, are kept in the user's cache, and play the same from there.
compgen -G "$TREE/root/.cache/spindrella/sets/*.sphs" >/dev/null || die "the set read was not kept in ~/.cache/spindrella/sets"
compgen -G "$TREE/root/.cache/spindrella/sets/*.sprg" >/dev/null || die "the ring made was not kept in ~/.cache/spindrella/sets"
in_root spindrella-render /tmp/in.wav -o /tmp/headphones-kept.wav --preset "SLOW ORBIT" --head measured >/dev/null \
  || die "a render through the measured head, its set kept"
cmp -s "$TREE/tmp/headphones.wav" "$TREE/tmp/headphones-kept.wav" || die "the kept set plays otherwise than the file"
log "spindrella-render $version: its manual page, renders through both heads, the set kept between runs"
# The user's own files (the kept set) stay after a purge, as every package leaves them.
rm -r "$TREE/root/.cache/spindrella"

# Purged: nothing of it stays.
files=$(in_root dpkg -L spindrella)
apt_in_root purge spindrella
in_root dpkg -s spindrella >/dev/null 2>&1 && die "the package is still known to dpkg"
left=()
while IFS= read -r path; do
  [[ -e "$TREE$path" || -L "$TREE$path" ]] || continue
  if [[ -d "$TREE$path" && ! -L "$TREE$path" ]] && in_root dpkg -S "$path" >/dev/null 2>&1; then continue; fi # another's folder
  [[ "$path" == /. ]] && continue
  left+=("$path")
done <<<"$files"
(( ${#left[@]} == 0 )) || die "the purge left: ${left[*]}"
stray=$(in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp \) -prune -o -iname '*spindrella*' -print)
[[ -z "$stray" ]] || die "the purge left: $stray"
log "purged: nothing of it left"
