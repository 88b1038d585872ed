#!/bin/sh
# Times a comment stamp beside cp, dd (a durable copy) and zip -z on generated archives and
# prints the ratios. See README.md.
#
#   run_bench.sh STAMP_BENCH [WORK_DIR] [SIZE_MIB ...]
#
# Environment: REPEAT (runs per measurement, the best is kept; default 3).
set -eu

bench=${1:?usage: run_bench.sh STAMP_BENCH [WORK_DIR] [SIZE_MIB ...]}
shift
if [ $# -gt 0 ]; then work=$1; shift; else work=$(mktemp -d "${TMPDIR:-/tmp}/stamp-bench-XXXXXX"); fi
sizes=${*:-4 64 256 1024}
repeat=${REPEAT:-3}
mkdir -p "$work"
for tool in zip dd cp awk; do
  command -v "$tool" >/dev/null 2>&1 || { echo "run_bench.sh: $tool is needed" >&2; exit 2; }
done

now() { date +%s.%N; }

# best_of CMD...: the shortest wall time of $repeat runs; PREPARE (a shell snippet) runs
# untimed before each, then everything is written out so one run's dirty pages do not slow
# the next.
best_of() {
  best=
  i=0
  while [ "$i" -lt "$repeat" ]; do
    eval "$prepare"
    sync
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" \
      'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    i=$((i + 1))
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf 'Kestral stamp benchmark in %s (best of %s runs, seconds)\n' "$work" "$repeat"
printf '%8s %8s %8s %8s %8s %8s %9s %9s %10s %10s\n' \
  MiB cp dd_fsync zip_-z stamp no_flush stamp/dd stamp/zip noflush/cp peak_KiB
printf 'A comment stamped by the benchmark.\n' > "$work/comment.txt"

for mib in $sizes; do
  data="$work/data.bin"
  archive="$work/source.zip"
  rm -f "$archive"
  head -c "$((mib * 1024 * 1024))" /dev/urandom > "$data"
  (cd "$work" && zip -q -0 source.zip data.bin)
  rm -f "$data"
  cat "$archive" > /dev/null   # every tool reads from the page cache

  # Every command replaces an existing copy of the archive, as a stamp replaces the archive:
  # each then also pays for freeing the old blocks.
  prepare='cp "$archive" "$work/out.bin"'
  t_cp=$(best_of cp "$archive" "$work/out.bin")
  t_dd=$(best_of dd if="$archive" of="$work/out.bin" bs=128K conv=fsync status=none)
  prepare='cp "$archive" "$work/z.zip"'
  t_zip=$(best_of sh -c 'zip -q -z "$1" < "$2"' zipz "$work/z.zip" "$work/comment.txt")
  prepare='cp "$archive" "$work/s.zip"'
  t_stamp=$(best_of "$bench" --comment "$work/comment.txt" "$work/s.zip")
  t_noflush=$(best_of "$bench" --no-flush --comment "$work/comment.txt" "$work/s.zip")
  peak=$("$bench" --comment "$work/comment.txt" "$work/s.zip" | awk '/^peak-rss-kib/ { print $2 }')
  if command -v unzip >/dev/null 2>&1; then
    unzip -tqq "$work/s.zip" >/dev/null || echo "warning: unzip -t rejects the stamped archive" >&2
  fi

  printf '%8s %8s %8s %8s %8s %8s %9s %9s %10s %10s\n' "$mib" "$t_cp" "$t_dd" "$t_zip" \
    "$t_stamp" "$t_noflush" "$(ratio "$t_stamp" "$t_dd")" "$(ratio "$t_stamp" "$t_zip")" \
    "$(ratio "$t_noflush" "$t_cp")" "$peak"
  rm -f "$archive" "$work/out.bin" "$work/z.zip" "$work/s.zip" "$work/new.zip"
done
printf 'Goals: stamp/dd <= 1.10, stamp/zip < 1.00, noflush/cp <= 1.10, peak_KiB flat.\n'
