#!/bin/sh
# The build without a line editor (EMPLOYEES_LINE_EDITOR=OFF, as where
# libedit is missing): configuring says that lines will not be edited, the
# program links no libedit, and it behaves as it always did: the transcript
# table, a person at a UTF-8 pseudo-terminal, and the screens of a real
# terminal (tmux), where with TERM=screen the terminal's own line editing
# must show exactly what the editor's build shows.
#   without-line-editor.sh SOURCE_DIR WORK_DIR CXX PYTHON
set -u
source_dir=$1
work=$2
compiler=$3
python=$4
tests=$source_dir/tests

rm -rf "$work" "$work.log"
if ! cmake -S "$source_dir" -B "$work" -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF \
    -DEMPLOYEES_LINE_EDITOR=OFF >"$work.log" 2>&1; then
  echo "FAIL: configuring without the line editor failed:"
  cat "$work.log"
  exit 1
fi
if ! grep -q "^-- Line editor: none, libedit not used .*lines typed at a terminal will not be edited by the program" \
    "$work.log"; then
  echo "FAIL: configuring did not say that lines will not be edited:"
  cat "$work.log"
  exit 1
fi
if ! cmake --build "$work" -j2 >>"$work.log" 2>&1; then
  echo "FAIL: the build without the line editor failed:"
  tail -50 "$work.log"
  exit 1
fi
program=$work/employees
if ldd "$program" 2>/dev/null | grep -q libedit; then
  echo "FAIL: the program links libedit all the same"
  exit 1
fi
echo "ok   configured, built and linked without libedit"

status=0
"$python" "$tests/run_transcripts.py" "$program" | tail -1 || status=1
"$python" "$tests/console_test.py" "$program" --via pty --utf8 || status=1
"$python" "$tests/utf8_tmux_test.py" "$program" "$work/utf8-tmux"
case $? in
  0|77) ;;
  *) status=1 ;;
esac
exit $status
