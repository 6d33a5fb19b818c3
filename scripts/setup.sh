#!/usr/bin/env bash
# One-shot, idempotent set-up for a fresh Debian 12 machine: system packages,
# third-party sources (verified, cached outside the clone), fonts, configure, build.
#
#   scripts/setup.sh            everything, then build all targets
#   scripts/setup.sh --no-build fetch and configure only
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${SPINDRELLA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spindrella}"
BUILD="$ROOT/build"
DO_BUILD=1
[[ "${1:-}" == "--no-build" ]] && DO_BUILD=0

log() { printf '\033[1m[setup]\033[0m %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

# ---------------------------------------------------------------- packages
PACKAGES=(build-essential cmake ninja-build pkg-config ccache dpkg-dev xz-utils
  libgtest-dev libbenchmark-dev libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev xvfb xauth
  debian-archive-keyring)

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if (( ${#missing[@]} )); then
    log "installing Debian packages: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
  fi
}
install_packages "${PACKAGES[@]}"
# Machines that ship their own Node.js also ship npm; Debian's would conflict.
command -v npm >/dev/null || install_packages npm

# ---------------------------------------------------------------- source packages
# The next Debian release carries the source packages we need; fetch them through
# a private apt configuration so the system's own sources stay untouched.
debian_mirror() {
  local uri=""
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z "$uri" && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  [[ -n "$uri" ]] || die "cannot find the Debian archive address in the system's apt sources"
  printf '%s' "$uri"
}

APT_DIR="$CACHE/apt-trixie"
apt_private() {
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  if [[ ! -f "$APT_DIR/trixie-src.sources" ]]; then
    cat > "$APT_DIR/trixie-src.sources" <<SRC
Types: deb-src
URIs: $(debian_mirror)
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=/dev/null \
          -o Dir::Etc::sourcelist="$APT_DIR/trixie-src.sources" \
          -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" \
          -o APT::Sandbox::User=root "$@"
}
apt_private_updated=0
apt_private_update() {
  if (( ! apt_private_updated )); then
    log "reading the trixie source index"
    apt_private update -qq
    apt_private_updated=1
  fi
}

sha256_ok() { # file expected
  [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]
}

# JUCE 8: apt checks the .dsc against the signed index and dpkg-source checks
# the tarballs against the .dsc; we also pin the .dsc itself.
JUCE_VERSION="8.0.6+ds-2"
JUCE_DSC_SHA256="875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58"
JUCE_DIR="$CACHE/juce-$JUCE_VERSION"
if [[ ! -f "$JUCE_DIR/.unpacked" ]]; then
  log "fetching JUCE $JUCE_VERSION (Debian source package)"
  apt_private_update
  rm -rf "$JUCE_DIR" "$CACHE/juce-dl"; mkdir -p "$CACHE/juce-dl"
  (cd "$CACHE/juce-dl" && apt_private source --download-only -qq "juce=$JUCE_VERSION")
  dsc="$CACHE/juce-dl/juce_${JUCE_VERSION}.dsc"
  if [[ "$JUCE_DSC_SHA256" != "__PIN__" ]]; then
    sha256_ok "$dsc" "$JUCE_DSC_SHA256" || die "JUCE .dsc does not match its pinned checksum"
  fi
  dpkg-source -q -x "$dsc" "$JUCE_DIR" >/dev/null
  touch "$JUCE_DIR/.unpacked"
fi

mkdir -p "$ROOT/third_party"
ln -sfn "$JUCE_DIR" "$ROOT/third_party/juce"
