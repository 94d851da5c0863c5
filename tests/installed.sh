#!/bin/sh
# Installs the build into a fresh folder and runs what was installed: the
# transcript table against the installed program, the README and the
# licence in the documentation folder, and the manual pages this build made
# where man looks for them, English and Korean. Then takes it away as the
# README says, and finds only the folders the README says stay, empty.
#   installed.sh BUILD_DIR PREFIX DOC_DIR MAN_DIR PYTHON   (DOC_DIR, MAN_DIR under PREFIX)
set -eu
build=$1
prefix=$2
doc_dir=$3
man_dir=$4
python=$5
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$prefix" "$prefix.log"
mkdir -p "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  exit 1
fi
cmp "$here/../README.md" "$prefix/$doc_dir/README.md"
cmp "$here/../LICENSE" "$prefix/$doc_dir/LICENSE"
cmp "$build/man/man1/employees.1" "$prefix/$man_dir/man1/employees.1"
cmp "$build/man/ko/man1/employees.1" "$prefix/$man_dir/ko/man1/employees.1"

"$python" "$here/run_transcripts.py" "$prefix/bin/employees"

# The README's uninstall, as it stands there for ~/.local: the files of the
# manifest, then the program's own documentation folder.
uninstall=$(grep -m1 '^xargs rm -f < build/install_manifest.txt' "$here/../README.md") || {
  echo "FAIL: the README shows no uninstall for ~/.local"
  exit 1
}
echo "the README's uninstall: $uninstall"
sh -c "$(printf '%s\n' "$uninstall" | sed "s|build/|$build/|; s|~/.local|$prefix|")"
left=$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
stays=$(printf '%s\n' ./bin ./share ./share/doc "./$man_dir" "./$man_dir/man1" "./$man_dir/ko" "./$man_dir/ko/man1" |
  sort -u | tr '\n' ' ')
if [ "$left" != "$stays" ]; then
  echo "FAIL: after the README's uninstall the install folder holds: $left"
  echo "      the README says only these stay: $stays"
  exit 1
fi
echo "ok   uninstalled as the README says: only $stays stay, empty"
