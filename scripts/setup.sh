#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures Kestral and builds it into build/:
# the targets named on the command line, or everything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Building, the tests (tmux, python3, zip, unzip), the Debian package (dpkg-dev, and file, which
# cpack runs to find the programs whose libraries the package depends on) and the manual page
# check (man-db).
needed=(cmake g++ make pkg-config libncurses-dev libvterm-dev libgtest-dev zip unzip tmux python3
        dpkg-dev file man-db)
missing=()
for p in "${needed[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

echo "== configuring build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
echo "== building ${*:-everything}"
cmake --build build -j"$(nproc)" "${targets[@]}"
