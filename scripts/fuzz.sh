#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer into build-fuzz/ and runs each for SECONDS
# (default 60), growing its corpus in build-fuzz/corpus/<name> from the checked-in one.
# Findings are left as crash-* / timeout-* files in build-fuzz/findings/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install_missing.sh
seconds=${1:-60}

needed=(clang libclang-rt-14-dev cmake make pkg-config libncurses-dev libvterm-dev libunistring-dev libgtest-dev zip unzip)
install_missing "${needed[@]}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKESTRAL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
mapfile -t names < build-fuzz/fuzz-targets.txt
targets=()
for n in "${names[@]}"; do [ -n "$n" ] && targets+=("${n}_fuzz"); done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

status=0
for n in "${names[@]}"; do
  [ -n "$n" ] || continue
  mkdir -p "build-fuzz/corpus/$n" "build-fuzz/findings/$n"
  echo "== $n: ${seconds} s"
  if ! "build-fuzz/fuzz/${n}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build-fuzz/findings/$n/" "build-fuzz/corpus/$n" "fuzz/corpus/$n" \
       2>"build-fuzz/findings/$n/log.txt"; then
    echo "   FINDING: see build-fuzz/findings/$n/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "build-fuzz/findings/$n/log.txt" || true
done
exit $status
