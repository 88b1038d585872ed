#!/usr/bin/env bash
# Builds Kestral when needed and starts it with its program directory current, so the factory
# settings point there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
program_dir=$(cd build/kestral && pwd -P)

# Directory settings hold at most 35 characters. From a deeper checkout, run from a copy of the
# program directory in the home directory instead (settings and pick list stay there).
if [ $(( ${#program_dir} + 1 )) -gt 36 ]; then
  home_dir=$(cd "${HOME:-/tmp}" && pwd -P)/kestral
  if [ $(( ${#home_dir} + 1 )) -le 36 ]; then
    mkdir -p "$home_dir"
    for f in build/kestral/*; do
      case "$(basename "$f")" in
        kestral.cfg|kestral.pck|@list.asc) ;;
        *) cp -p "$f" "$home_dir/" ;;
      esac
    done
    program_dir=$home_dir
  fi
fi
cd "$program_dir"
exec ./kestral
