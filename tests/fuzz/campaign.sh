#!/bin/sh
# Fuzzes what the program reads on standard input with AFL++, for a bounded
# time, and fails on any crash or hang. The program ends at end of input, so a
# hang is a real fault.
#
#   tests/fuzz/campaign.sh SECONDS [WORK_DIR]
#
# Builds the program with afl-g++ and the sanitizers in WORK_DIR/build
# (default build-fuzz/), starts from the sessions in tests/fuzz/seeds/, and
# leaves what it found in WORK_DIR/findings/default/ (crashes/, hangs/, queue/).
#
# afl-g++ instruments at the assembler. afl-g++-fast would be quicker, but the
# GCC plugin of Debian 12's afl++ 4.04c refuses Debian 12's updated GCC
# ("incompatible versions"), and the clang modes cannot compile the literals
# to code page 949.
set -eu
seconds=${1:?usage: campaign.sh SECONDS [WORK_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${2:-$root/build-fuzz}

for tool in afl-fuzz afl-g++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (Debian package afl++)"
    exit 77
  fi
done

mkdir -p "$work"
CXX=afl-g++ cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DEMPLOYEES_SANITIZE=ON -DEMPLOYEES_FLUSH_EVERY_LINE=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target employees >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# Inputs of at most 16 KiB. Unbounded, AFL++ grows them up to 1 MB, and a
# megabyte of adds and removals takes minutes in this instrumented, sanitized
# build: a slow input saved as a hang, though the program ends.
max_input=16384

rm -rf "$work/findings"
if ! AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 \
     afl-fuzz -i "$here/seeds" -o "$work/findings" -m none -t 2000 -G "$max_input" -V "$seconds" \
     -- "$work/build/employees" >"$work/afl.log" 2>&1; then
  tail -n 40 "$work/afl.log"
  exit 1
fi

found="$work/findings/default"
stat() { sed -n "s/^$1 *: *//p" "$found/fuzzer_stats"; }
echo "afl-fuzz ran $(stat run_time) s: $(stat execs_done) executions, $(stat corpus_count) paths," \
     "$(stat saved_crashes) crashes, $(stat saved_hangs) hangs"

faults=$(find "$found/crashes" "$found/hangs" -type f -name 'id:*' | wc -l)
if [ "$faults" -ne 0 ]; then
  echo "inputs that crash or hang the program:"
  find "$found/crashes" "$found/hangs" -type f -name 'id:*'
  exit 1
fi
echo "1 passed, 0 failed"
