#!/bin/sh
# Installs the build into a fresh folder and runs what was installed: the
# transcript table against the installed program, a session through the
# installed UTF-8 wrapper, and the README in the documentation folder.
#   installed.sh BUILD_DIR PREFIX DOC_DIR PYTHON   (DOC_DIR under PREFIX)
set -eu
build=$1
prefix=$2
doc_dir=$3
python=$4
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$prefix" "$prefix.log"
mkdir -p "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  exit 1
fi
cmp "$here/../README.md" "$prefix/$doc_dir/README.md"

"$python" "$here/run_transcripts.py" "$prefix/bin/employees"

# The wrapper by the name it is installed under, with the installed program
# found on PATH, as README shows it.
session='1 123 영업 홍길동 3 40\n2\n5\n'
printf "$session" | iconv -f UTF-8 -t CP949 | "$prefix/bin/employees" | iconv -f CP949 -t UTF-8 \
  >"$prefix.expected"
printf "$session" | PATH="$prefix/bin:$PATH" employees-utf8 employees >"$prefix.shown"
if ! cmp "$prefix.expected" "$prefix.shown"; then
  diff "$prefix.expected" "$prefix.shown" | head -20
  exit 1
fi
echo "ok   installed wrapper: a session as UTF-8"
