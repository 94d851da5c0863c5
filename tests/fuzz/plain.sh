#!/bin/sh
# Fuzzes plain code of the line editor with libFuzzer, for a bounded time,
# with AddressSanitizer and UBSan: the key reader and its sequence filter
# (keys_fuzz.cpp), or the editor's own rules (line_edits_fuzz.cpp). Each
# checks what must hold for any bytes typed, not only that nothing
# crashes, and fails with the input that broke it.
#
#   tests/fuzz/plain.sh keys|line_edits SECONDS [WORK_DIR]
#
# Builds the harness with clang++ in WORK_DIR (default build-fuzz-NAME/),
# whatever compiler builds the program, starts from tests/fuzz/seeds-NAME/
# and what earlier runs found (WORK_DIR/corpus/), and leaves an input that
# broke a property in WORK_DIR/crash-* (replay it: WORK_DIR/NAME_fuzz FILE).
set -eu
name=${1:?usage: plain.sh keys|line_edits SECONDS [WORK_DIR]}
seconds=${2:?usage: plain.sh keys|line_edits SECONDS [WORK_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${3:-$root/build-fuzz-$name}

flags="-std=c++20 -g -O1 -Wall -Wextra -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
mkdir -p "$work/corpus"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
     clang++ $flags -x c++ - -o "$work/probe" >/dev/null 2>&1; then
  echo "skipped: fuzzing the $name needs clang++ with libFuzzer (apt-get install clang libclang-rt-dev)"
  exit 77
fi
clang++ $flags -I"$root/src" -I"$root/tests/platform" "$root/src/terminal_keys.cpp" "$root"/src/line_edits.cpp "$root"/src/edit_*.cpp \
  "$here/${name}_fuzz.cpp" -o "$work/${name}_fuzz" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# Inputs of at most 512 bytes: keys enough for a long edit, and the filter's
# check cuts each input at every place in turn.
if ! "$work/${name}_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 -print_final_stats=1 \
     -artifact_prefix="$work/" "$work/corpus" "$here/seeds-$name" >"$work/fuzz.log" 2>&1; then
  tail -n 40 "$work/fuzz.log"
  echo "an input broke the $name: $(ls "$work"/crash-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | tr '\n' ' ')"
  exit 1
fi
stat() { sed -n "s/^stat::$1: *//p" "$work/fuzz.log"; }
echo "libFuzzer ran the $name for $seconds s: $(stat number_of_executed_units) inputs," \
     "$(ls "$work/corpus" | wc -l) in the corpus, no property broken"
