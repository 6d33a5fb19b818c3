#!/usr/bin/env bash
# Sets everything up if needed, builds, installs both plug-ins (Spindrella, and Spindrella
# Headphones with its measured head) for this user where Linux hosts look for them (VST3
# and LV2, with their factory presets), their Standalone apps with menu entries, and the renderer with its manual page
# on the user's PATH, then renders a short demo through two presets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/setup.sh" --installed

artefacts="$ROOT/build/Spindrella_artefacts/Release"
headphones="$ROOT/build/SpindrellaHeadphones_artefacts/Release"
vst3_dir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
lv2_dir="${LV2_INSTALL_DIR:-$HOME/.lv2}"
bin_dir="${BIN_INSTALL_DIR:-$HOME/.local/bin}"
share_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
# What this installs is listed here, so scripts/uninstall.sh removes exactly that.
record="$share_dir/spindrella/installed"
listed=()
make_dir() { # folder: made if missing, and then listed for removal when empty
  local missing=() at="$1"
  while [[ ! -d "$at" ]]; do missing=("$at" "${missing[@]}"); at="$(dirname "$at")"; done
  mkdir -p "$1"
  for at in "${missing[@]}"; do listed+=("dir $at"); done
}
install_bundle() { # bundle target-folder
  make_dir "$2"
  rm -rf "$2/$(basename "$1")"
  cp -R "$1" "$2/"
  listed+=("path $2/$(basename "$1")")
}
install_file() { # mode source target
  make_dir "$(dirname "$3")"
  install -m "$1" "$2" "$3"
  listed+=("path $3")
}
make_dir "$(dirname "$record")"
install_bundle "$artefacts/VST3/Spindrella.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/Spindrella.lv2" "$lv2_dir"
install_bundle "$headphones/VST3/Spindrella Headphones.vst3" "$vst3_dir"
install_bundle "$headphones/LV2/Spindrella Headphones.lv2" "$lv2_dir"
for plugin in Spindrella "Spindrella Headphones"; do # the factory presets where VST3 hosts browse them
  for preset in "$ROOT/build/presets/${plugin// /}/vst3/"*.vstpreset; do
    install_file 644 "$preset" "$vst3_dir/presets/Kelvaro/$plugin/$(basename "$preset")"
  done
done
install_file 755 "$ROOT/build/render/spindrella-render" "$bin_dir/spindrella-render"
install_file 644 "$ROOT/build/packaging/spindrella-render.1.gz" "$share_dir/man/man1/spindrella-render.1.gz"
install_file 755 "$artefacts/Standalone/Spindrella" "$bin_dir/spindrella"
install_file 755 "$headphones/Standalone/Spindrella Headphones" "$bin_dir/spindrella-headphones"
install_file 644 "$ROOT/packaging/spindrella.png" "$share_dir/icons/hicolor/256x256/apps/spindrella.png"
for app in spindrella spindrella-headphones; do # the menus find the apps wherever bin_dir is
  sed "s|^Exec=.*|Exec=\"$bin_dir/$app\"|" "$ROOT/packaging/$app.desktop" > "$ROOT/build/$app.desktop"
  install_file 644 "$ROOT/build/$app.desktop" "$share_dir/applications/$app.desktop"
done
{ [[ -f "$record" ]] && cat "$record"; printf '%s\n' "${listed[@]}"; } | awk '!seen[$0]++' > "$record.new"
mv "$record.new" "$record"

render="$bin_dir/spindrella-render"
demo="$ROOT/build/demo"
mkdir -p "$demo"
rm -f "$demo/test-signal.wav" # a test signal never replaces a file
"$render" --make-test-signal "$demo/test-signal.wav" --seconds 8 >/dev/null
"$render" "$demo/test-signal.wav" -o "$demo/slow-orbit.wav" --preset "SLOW ORBIT" \
  --plot "$demo/slow-orbit.png" >/dev/null
"$render" "$demo/test-signal.wav" -o "$demo/walk-past.wav" --preset "WALK PAST" \
  --plot "$demo/walk-past.png" --snapshot "$demo/walk-past-window.png" >/dev/null
"$render" "$demo/test-signal.wav" -o "$demo/slow-orbit-headphones.wav" --preset "SLOW ORBIT" \
  --head measured --set output=-3 --plot "$demo/slow-orbit-headphones.png" >/dev/null

cat <<DONE

Installed
  Spindrella, for speakers (its own small head model)
    VST3 plug-in   $vst3_dir/Spindrella.vst3
                   its presets in $vst3_dir/presets/Kelvaro/Spindrella
    LV2 plug-in    $lv2_dir/Spindrella.lv2   (URI urn:kelvaro:spindrella, its presets inside)
    standalone     $bin_dir/spindrella
  Spindrella Headphones, for headphones (a measured head)
    VST3 plug-in   $vst3_dir/Spindrella Headphones.vst3
                   its presets in $vst3_dir/presets/Kelvaro/Spindrella Headphones
    LV2 plug-in    $lv2_dir/Spindrella Headphones.lv2   (URI urn:kelvaro:spindrella-headphones, its presets inside)
    standalone     $bin_dir/spindrella-headphones
  renderer         $bin_dir/spindrella-render   (man spindrella-render)
  to remove all of it: bash scripts/uninstall.sh

Demo: listen on headphones, and look at the direction over time
  $demo/slow-orbit.wav    $demo/slow-orbit.png
  $demo/walk-past.wav     $demo/walk-past.png
  the window for WALK PAST: $demo/walk-past-window.png
  through a measured head, for headphones: $demo/slow-orbit-headphones.wav
DONE

# The apps and the renderer are found by name only where the shell looks.
case ":$PATH:" in
  *":$bin_dir:"*) ;;
  *)
    echo
    echo "$bin_dir is not on your PATH, so the shell does not find spindrella-render or the apps by name."
    if [[ "$bin_dir" == "$HOME/.local/bin" ]] && grep -qs '\.local/bin' "$HOME/.profile"; then
      echo "Your ~/.profile adds it at your next login, now that it exists. Until then, in a terminal:"
    else
      echo "To add it for every new login:  echo 'export PATH=\"$bin_dir:\$PATH\"' >> ~/.profile"
      echo "and until then, in a terminal:"
    fi
    echo "  export PATH=\"$bin_dir:\$PATH\""
    ;;
esac
