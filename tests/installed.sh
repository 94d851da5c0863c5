#!/bin/sh
# Installs the build into a fresh folder and runs what was installed: the
# transcript table against the installed program, and the README and the
# licence in the documentation folder.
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
cmp "$here/../LICENSE" "$prefix/$doc_dir/LICENSE"

"$python" "$here/run_transcripts.py" "$prefix/bin/employees"

