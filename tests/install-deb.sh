#!/bin/sh
# For a throwaway machine (.ci/run), as root: installs the .deb that cpack
# makes from BUILD_DIR with apt-get, as a user would; runs the transcript
# table against /usr/bin/employees; finds both manual pages with man;
# removes the package and checks that none of its files is left.
#   install-deb.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$build/install-deb
fail() {
  echo "FAIL $*" >&2
  exit 1
}

if dpkg-query -W -f '${Status}' employees 2>/dev/null | grep -q ' installed$'; then
  fail "employees is installed already: this test installs and removes it"
fi
# Trimmed images tell dpkg to leave manual pages out; .ci/run lets them in.
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  fail "dpkg leaves out /usr/share/man here (path-exclude in /etc/dpkg/dpkg.cfg.d/)"
fi

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" -G DEB >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
set -- "$work"/employees_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made $*, not one .deb"
(cd "$work" && sha256sum -c "$(basename "$1").sha256")

# However a check below fails, the package does not stay.
installed=no
trap '[ "$installed" = no ] || apt-get remove -y employees >/dev/null 2>&1' EXIT
apt-get install -y "$1"
installed=yes
dpkg -L employees >"$work/files"

[ "$(command -v employees)" = /usr/bin/employees ] || fail "employees is not /usr/bin/employees on PATH"
python3 "$here/run_transcripts.py" /usr/bin/employees

english=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C.UTF-8 man -w employees 2>&1 || true)
korean=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ko_KR.UTF-8 man -w employees 2>&1 || true)
[ "$english" = /usr/share/man/man1/employees.1.gz ] || fail "man -w employees gives '$english'"
[ "$korean" = /usr/share/man/ko/man1/employees.1.gz ] ||
  fail "man -w employees in ko_KR.UTF-8 gives '$korean'"
env -u LC_ALL LANG=ko_KR.UTF-8 MANPAGER=cat MANWIDTH=80 man employees 2>&1 | grep -q '직원 목록' ||
  fail "man employees in ko_KR.UTF-8 shows no Korean page"
echo "ok   installed: /usr/bin/employees passes the table; man finds $english and $korean"

apt-get remove -y employees
installed=no
left=""
while read -r path; do
  [ "$path" = /. ] && continue
  # A folder another package still has files in stays, as it should.
  if [ -e "$path" ] && ! { [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; }; then
    left="$left $path"
  fi
done <"$work/files"
[ -z "$left" ] || fail "left after apt-get remove:$left"
echo "ok   removed: none of its $(wc -l <"$work/files") paths is left"
