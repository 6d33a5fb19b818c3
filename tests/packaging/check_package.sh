#!/usr/bin/env bash
# The release as users get it, in the full test command:
#  - the Debian package, built by the package command: its files, its declared
#    dependencies, its version, lintian;
#  - the package installed with apt into a fresh Debian 12 root, used there and purged
#    (install_in_fresh_root.sh, as root);
#  - the main command's install for one user, in a scratch home, and its uninstall.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
log() { printf '[package] %s\n' "$*" >&2; }
fail() { printf '[package] FAILED: %s\n' "$*" >&2; exit 1; }
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

package=$(bash "$ROOT/scripts/package.sh" | tail -n 1)
[[ -f "$package" ]] || fail "the package command made no package"
log "built $package"

# ---------------------------------------------------------------- what it holds
expected_files="\
./usr/bin/spindrella
./usr/bin/spindrella-headphones
./usr/bin/spindrella-render
./usr/lib/lv2/Spindrella Headphones.lv2/dsp.ttl
./usr/lib/lv2/Spindrella Headphones.lv2/libSpindrella Headphones.so
./usr/lib/lv2/Spindrella Headphones.lv2/manifest.ttl
./usr/lib/lv2/Spindrella Headphones.lv2/ui.ttl
./usr/lib/lv2/Spindrella.lv2/dsp.ttl
./usr/lib/lv2/Spindrella.lv2/libSpindrella.so
./usr/lib/lv2/Spindrella.lv2/manifest.ttl
./usr/lib/lv2/Spindrella.lv2/ui.ttl
./usr/lib/vst3/Spindrella Headphones.vst3/Contents/Resources/moduleinfo.json
./usr/lib/vst3/Spindrella Headphones.vst3/Contents/x86_64-linux/Spindrella Headphones.so
./usr/lib/vst3/Spindrella.vst3/Contents/Resources/moduleinfo.json
./usr/lib/vst3/Spindrella.vst3/Contents/x86_64-linux/Spindrella.so
./usr/share/applications/spindrella-headphones.desktop
./usr/share/applications/spindrella.desktop
./usr/share/doc/spindrella/NOTICES
./usr/share/doc/spindrella/changelog.gz
./usr/share/doc/spindrella/copyright
./usr/share/icons/hicolor/256x256/apps/spindrella.png
./usr/share/man/man1/spindrella-headphones.1.gz
./usr/share/man/man1/spindrella-render.1.gz
./usr/share/man/man1/spindrella.1.gz"
# The factory presets as VST3 preset files, for each plug-in.
presets=("SLOW ORBIT" "ROOM SWAY" "WALK PAST" HELICOPTER "BEHIND YOU" "WIDE STAGE" "TAPE DRIFT" "OVER SHOULDER" "PASSING CAR"
         STROBE "GLITCH SCATTER" "SPIRAL RUSH" "FIGURE 8" ZIGZAG DRUNK WHIRLPOOL STAIRCASE BOUNCE HEARTBEAT "PANIC ROOM")
# The presets of the path in space only in the headphone plug-in's folder.
in_space=("FLY-BY" "OVERHEAD LOOP" "CLOSE ON THE BEAT" WHISPER "DISTANT ORBIT" SLINGSHOT)
for plugin in Spindrella "Spindrella Headphones"; do
  for preset in "${presets[@]}"; do expected_files+=$'\n'"./usr/share/vst3/presets/Kelvaro/$plugin/$preset.vstpreset"; done
done
for preset in "${in_space[@]}"; do
  expected_files+=$'\n'"./usr/share/vst3/presets/Kelvaro/Spindrella Headphones/$preset.vstpreset"
done
expected_files=$(sort <<<"$expected_files")
files=$(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sort)
[[ "$files" == "$expected_files" ]] \
  || fail "the package's files differ from what it should hold:$(diff <(echo "$expected_files") <(echo "$files") | sed 's/^/\n  /')"
owners=$(dpkg-deb --fsys-tarfile "$package" | tar -tv | awk '{ print $2 }' | sort -u)
[[ "$owners" == "root/root" ]] || fail "files not owned by root: $owners"
log "all $(wc -l <<<"$expected_files") files, owned by root"

# The libraries it links, as dpkg-shlibdeps found them, and those the framework opens.
depends=$(dpkg-deb -f "$package" Depends)
depended=$(sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' <<<"$depends")
for library in libc6 libstdc++6 libasound2 libfreetype6 libfontconfig1 libflac12 libmysofa1 libfftw3-single3 \
               libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done
log "Depends: $depends"

version=$(dpkg-deb -f "$package" Version)
renderer_version=$("$ROOT/build/render/spindrella-render" --version | head -n 1)
[[ "$renderer_version" == "spindrella-render $version" ]] || fail "package $version, renderer '$renderer_version'"
log "version $version, as the renderer says"

lintian_report=$(lintian --tag-display-limit 0 "$package" 2>&1 | grep -v "running with root privileges" || true)
[[ -z "$lintian_report" ]] || echo "$lintian_report" >&2
grep -q '^E: ' <<<"$lintian_report" && fail "lintian reports errors"
log "lintian: $( [[ -z "$lintian_report" ]] && echo "nothing to report" || echo "no errors" )"

# ---------------------------------------------------------------- installed, used, purged
validator=$(ls "${SPINDRELLA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spindrella}"/vst3sdk-*/build/bin/Release/validator | head -n 1)
[[ -x "$validator" ]] || fail "no VST3 validator built"
# A fresh root needs root's right to mount and chroot; a container may withhold it.
if $SUDO unshare -m sh -c 'mount -t tmpfs none /mnt && chroot / true' 2>/dev/null; then
  $SUDO bash "$ROOT/tests/packaging/install_in_fresh_root.sh" "$package" "$validator"
else
  log "SKIPPED the install into a fresh Debian root: this machine lets no one mount and chroot"
fi

# ---------------------------------------------------------------- the main command's install
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run_in_home() { # script: as the user, with a scratch home but the machine's caches
  env HOME="$home" XDG_DATA_HOME= SPINDRELLA_CACHE="${SPINDRELLA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spindrella}" \
      CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" bash "$ROOT/scripts/$1" >"$home.$1.log" 2>&1 \
    || { cat "$home.$1.log" >&2; fail "scripts/$1 failed"; }
}
run_in_home main.sh
for installed in .vst3/Spindrella.vst3 ".vst3/Spindrella Headphones.vst3" .lv2/Spindrella.lv2 ".lv2/Spindrella Headphones.lv2" \
                 .local/bin/spindrella-render .local/bin/spindrella .local/bin/spindrella-headphones \
                 .local/share/man/man1/spindrella-render.1.gz .local/share/applications/spindrella.desktop \
                 ".vst3/presets/Kelvaro/Spindrella/SLOW ORBIT.vstpreset" ".vst3/presets/Kelvaro/Spindrella Headphones/PANIC ROOM.vstpreset"; do
  [[ -e "$home/$installed" ]] || fail "the main command did not install ~/$installed"
done
run_in_home uninstall.sh
left=$(cd "$home" && find . -mindepth 1 -not -path './.cache' -not -path './.cache/*')
[[ -z "$left" ]] || fail "the uninstall left: $left"
rm -f "$home".*.log
log "the main command's install for one user, and its uninstall: nothing left"
