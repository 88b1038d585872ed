#!/usr/bin/env bash
# Builds Kestral when needed and starts it with its program directory current.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
cd build/kestral
exec ./kestral
