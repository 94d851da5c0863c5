#!/bin/sh
# A build with the tests (as ./run-tests configures one) on a machine
# without Python 3: configuring says the tests are skipped and why, and the
# program is built and runs.
# CMake also looks for Python in the system's folders, so hiding python3
# from PATH would not show it; naming an interpreter that does not exist
# does.
#   without-python.sh SOURCE_DIR WORK_DIR CXX_COMPILER
set -u
source_dir=$1
work=$2
compiler=$3
rm -rf "$work"
if ! cmake -S "$source_dir" -B "$work" -DCMAKE_CXX_COMPILER="$compiler" \
    -DPython3_EXECUTABLE=/nonexistent/python3 >"$work.log" 2>&1; then
  echo "FAIL: configuring without Python failed:"
  cat "$work.log"
  exit 1
fi
if ! grep -q "Skipping the tests: the tests need Python 3" "$work.log"; then
  echo "FAIL: configuring did not say why the tests are skipped:"
  cat "$work.log"
  exit 1
fi
if ! cmake --build "$work" --target employees >"$work.build.log" 2>&1; then
  echo "FAIL: the program did not build without Python:"
  cat "$work.build.log"
  exit 1
fi
# Start and choose 5: the menu, the prompt and status 0.
if ! printf '5\n' | "$work/employees" >"$work.out"; then
  echo "FAIL: the program built without Python did not end with status 0"
  exit 1
fi
if [ "$(wc -l <"$work.out")" -ne 3 ]; then
  echo "FAIL: the program built without Python printed:"
  od -c "$work.out" | head
  exit 1
fi
echo "ok   built and ran without Python; configuring said the tests are skipped"
