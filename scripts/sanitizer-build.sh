#!/usr/bin/env bash
# Configures and builds a clang sanitizer build of everything but the host-level tests:
#   scripts/sanitizer-build.sh FOLDER SANITIZERS     e.g. build-asan address,undefined
# Expects scripts/setup.sh to have run (the fetched framework and fonts).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="$ROOT/$1" sanitizers="$2"
source "$ROOT/scripts/ccache-env.sh"

cmake -S "$ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DSPINDRELLA_SANITIZERS="$sanitizers" >"$folder.configure.log" 2>&1 \
  || { tail -40 "$folder.configure.log"; echo "configuring the $sanitizers build failed (full log: $folder.configure.log)" >&2; exit 1; }
cmake --build "$folder"
