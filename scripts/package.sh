#!/usr/bin/env bash
# Builds the Debian package, build/spindrella_<version>_amd64.deb: both plug-ins' VST3 and
# LV2 bundles, their Standalone apps, spindrella-render and its manual page, the licence
# and notices. Install it with: sudo apt install ./build/spindrella_<version>_amd64.deb
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$ROOT/scripts/setup.sh" --installed
source "$ROOT/scripts/ccache-env.sh"
cmake --build "$ROOT/build" --target package_documents
rm -f "$ROOT"/build/spindrella_*_amd64.deb
(cd "$ROOT/build" && cpack -G DEB >"$ROOT/build/cpack.log" 2>&1) \
  || { tail -30 "$ROOT/build/cpack.log" >&2; echo "making the package failed (full log: build/cpack.log)" >&2; exit 1; }
package=$(ls "$ROOT"/build/spindrella_*_amd64.deb)
echo "$package"
