#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds Kestral into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=(cmake g++ make pkg-config libncurses-dev libvterm-dev libgtest-dev zip unzip tmux python3)
missing=()
for p in "${needed[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
