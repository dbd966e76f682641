#!/bin/sh
# Fuzzes the coded directory file reader with libFuzzer (clang), outside the
# regular test suite. Usage: bench/ddiff_fuzz/run-fuzz.sh [seconds]   (default 180)
# Builds in ${DDIFF_FUZZ_BUILD:-/tmp/build-ddiff-fuzz}; the corpus and any
# crash inputs stay there.
set -eu
seconds=${1:-180}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${DDIFF_FUZZ_BUILD:-/tmp/build-ddiff-fuzz}
mkdir -p "$build/obj" "$build/corpus"

flags="-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
inc="-I$src/engine/include -I$src/platform/ks/include -I$src/platform/tbs/include"
objs=""
for f in "$src"/platform/ks/src/*.cpp "$src"/platform/tbs/src/*.cpp \
         "$src"/engine/ddiff/ddiff_coded_file.cpp "$src"/engine/ddiff/ddiff_msg_print.cpp \
         "$src"/engine/ddiff/ddiff_msg_table.cpp; do
  o="$build/obj/$(echo "$f" | sed "s|^$src/||; s|/|_|g").o"
  cov=""
  case "$f" in */engine/ddiff/*) cov="-fsanitize=fuzzer-no-link" ;; esac
  # shellcheck disable=SC2086
  clang++ $flags $cov $inc -c "$f" -o "$o"
  objs="$objs $o"
done
# shellcheck disable=SC2086
clang++ $flags -fsanitize=fuzzer $inc "$src/bench/ddiff_fuzz/fuzz_coded_file.cpp" $objs -o "$build/fuzz_coded_file"

# A few seeds: a good listing, a cut one, odd lengths.
printf 'DDIFF_Format: 1\n5:title \n3:a.c 2:x1 1:0 0: 4:1024 0: \n4:l nk 3:o:2 1:2 4:../t 2:-1 7:unknown \n' >"$build/corpus/good"
printf 'DDIFF_Format: 1\n1:t \n3:a.c 2:x1 1:0' >"$build/corpus/cut"
printf 'DDIFF_Format:0\n1:t \n-3:abc 99999999999:x \n' >"$build/corpus/lengths"

cd "$build"
./fuzz_coded_file -max_total_time="$seconds" -close_fd_mask=3 -max_len=4096 -print_final_stats=1 corpus
