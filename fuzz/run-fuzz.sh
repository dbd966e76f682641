#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs one of them:
#   fuzz/run-fuzz.sh coded_file|text_session [seconds] [jobs]
# (default 600 seconds, 1 job). The build and the corpus stay in
# ${VEXA_FUZZ_BUILD:-build-fuzz}, crash inputs in build-fuzz/runs/<target>;
# one is replayed with
#   build-fuzz/bin/fuzz_<target> build-fuzz/runs/<target>/crash-...
set -eu
target=${1:?usage: fuzz/run-fuzz.sh coded_file|text_session [seconds] [jobs]}
seconds=${2:-600}
jobs=${3:-1}
case "$target" in
coded_file | text_session) ;;
*) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
src=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXA_FUZZ_BUILD:-$src/build-fuzz}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVEXA_FUZZ=ON -DVEXA_BUILD_X=OFF -DVEXA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" >/dev/null

corpus=$build/corpus/$target
mkdir -p "$corpus"
if [ "$target" = coded_file ]; then
  # A good listing, a cut one, odd lengths.
  printf 'DDIFF_Format: 1\n5:title \n3:a.c 2:x1 1:0 0: 4:1024 0: \n4:l nk 3:o:2 1:2 4:../t 2:-1 7:unknown \n' >"$corpus/good"
  printf 'DDIFF_Format: 1\n1:t \n3:a.c 2:x1 1:0' >"$corpus/cut"
  printf 'DDIFF_Format:0\n1:t \n-3:abc 99999999999:x \n' >"$corpus/lengths"
  max_len=4096
else
  # Inputs are decoded, not read as text: any bytes will do as seeds.
  head -c 512 /dev/urandom >"$corpus/random"
  printf 'abcdefghijklmnopqrstuvwxyz0123456789 \t\r\n' >"$corpus/letters"
  max_len=8192
fi

# The text target writes its files for every input: memory is faster.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# Crash inputs, and the logs of parallel jobs, land in a folder per target.
mkdir -p "$build/runs/$target"
cd "$build/runs/$target"
parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
# Standard output and error of the target are closed (-close_fd_mask=3):
# the engine's messages about refused inputs would flood the log.
# shellcheck disable=SC2086
exec "$build/bin/fuzz_$target" -max_total_time="$seconds" $parallel \
  -close_fd_mask=3 -max_len="$max_len" -print_final_stats=1 "$corpus"
