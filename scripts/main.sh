#!/usr/bin/env bash
# Sets everything up if needed, builds, installs both plug-ins (Spindrella, and Spindrella
# Headphones with its measured head) where Linux hosts look for them (VST3 and LV2) and the
# renderer on the user's PATH, then renders a short demo through two presets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/setup.sh" --installed

artefacts="$ROOT/build/Spindrella_artefacts/Release"
headphones="$ROOT/build/SpindrellaHeadphones_artefacts/Release"
install_bundle() { # bundle target-folder
  mkdir -p "$2"
  rm -rf "$2/$(basename "$1")"
  cp -R "$1" "$2/"
}
vst3_dir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
lv2_dir="${LV2_INSTALL_DIR:-$HOME/.lv2}"
bin_dir="${BIN_INSTALL_DIR:-$HOME/.local/bin}"
install_bundle "$artefacts/VST3/Spindrella.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/Spindrella.lv2" "$lv2_dir"
install_bundle "$headphones/VST3/Spindrella Headphones.vst3" "$vst3_dir"
install_bundle "$headphones/LV2/Spindrella Headphones.lv2" "$lv2_dir"
mkdir -p "$bin_dir"
install -m 755 "$ROOT/build/render/spindrella-render" "$bin_dir/spindrella-render"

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
  --head measured --set output=-8 --plot "$demo/slow-orbit-headphones.png" >/dev/null

cat <<DONE

Installed
  Spindrella, for speakers (its own small head model)
    VST3 plug-in   $vst3_dir/Spindrella.vst3
    LV2 plug-in    $lv2_dir/Spindrella.lv2   (URI urn:kelvaro:spindrella)
    standalone     $artefacts/Standalone/Spindrella
  Spindrella Headphones, for headphones (a measured head)
    VST3 plug-in   $vst3_dir/Spindrella Headphones.vst3
    LV2 plug-in    $lv2_dir/Spindrella Headphones.lv2   (URI urn:kelvaro:spindrella-headphones)
    standalone     $headphones/Standalone/Spindrella Headphones
  renderer         $bin_dir/spindrella-render

Demo: listen on headphones, and look at the direction over time
  $demo/slow-orbit.wav    $demo/slow-orbit.png
  $demo/walk-past.wav     $demo/walk-past.png
  the window for WALK PAST: $demo/walk-past-window.png
  through a measured head, for headphones: $demo/slow-orbit-headphones.wav
DONE
