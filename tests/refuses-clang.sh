#!/bin/sh
# Configuring with clang must stop with a clear message: clang cannot compile
# string literals to code page 949, and a program printing UTF-8 would show
# mojibake on a Korean console.
#   refuses-clang.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
if ! command -v clang++ >/dev/null 2>&1; then
  echo "skipped: clang++ is not installed"
  exit 77
fi
rm -rf "$work"
if cmake -S "$source_dir" -B "$work" -DCMAKE_CXX_COMPILER=clang++ >"$work.log" 2>&1; then
  echo "FAIL: CMake configured a clang build"
  exit 1
fi
if ! grep -q "cannot compile string literals to code page 949" "$work.log"; then
  echo "FAIL: CMake failed without saying why:"
  cat "$work.log"
  exit 1
fi
echo "ok   clang is refused at configure time"
