#!/usr/bin/env bash
# Sets everything up if needed, builds, installs the plug-in where Linux hosts look for
# VST3 plug-ins, and renders a short demo of the motion engine to a WAV file.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/setup.sh"

bundle="$ROOT/build/Spindrella_artefacts/Release/VST3/Spindrella.vst3"
target_dir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
mkdir -p "$target_dir"
rm -rf "$target_dir/Spindrella.vst3"
cp -R "$bundle" "$target_dir/"
echo "installed the plug-in: $target_dir/Spindrella.vst3"

"$ROOT/build/demo/SpindrellaDemo_artefacts/Release/SpindrellaDemo" \
  --shape SPIN --rate 0.25 --seconds 8 --output "$ROOT/build/spindrella-demo.wav"
echo "listen on headphones: $ROOT/build/spindrella-demo.wav"
