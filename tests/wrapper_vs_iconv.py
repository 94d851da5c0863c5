#!/usr/bin/env python3
"""A long session through tools/utf8-console, checked against iconv both ways.

    wrapper_vs_iconv.py PROGRAM

The session (3,000 adds of Hangul names and departments, two lists and some
removals) is typed in UTF-8. Run alone, the program gets it converted by
`iconv -f UTF-8 -t CP949`, and its output converted by `iconv -f CP949 -t
UTF-8` is what the wrapper must show, byte for byte. Both ways the text is
long enough to arrive in many reads, so characters split between two reads
must come out whole. Exits 77 (skipped) without iconv.
"""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

WRAPPER = Path(__file__).resolve().parent.parent / "tools" / "utf8-console"
ADDS = 3000
TIMEOUT = 120


def hangul(seed: int, count: int) -> str:
    """`count` syllables, spread over all 11,172 (CP949 has every one)."""
    return "".join(chr(0xAC00 + (seed * 7919 + k * 104729) % 11172) for k in range(count))


def session() -> str:
    lines = [f"1 {n} {hangul(n, 1 + n % 5)} {hangul(n + ADDS, 1 + n % 37)} {n % 30} {n % 52}\n"
             for n in range(ADDS)]
    lines.append("2\n")
    lines += [f"3 {n}\n" for n in range(0, ADDS, 7)]
    lines += ["2\n", "5\n"]
    return "".join(lines)


def run(command: list, stdin: Path, stdout: Path) -> str:
    """Runs `command` from file to file; returns what went wrong, or ''."""
    with stdin.open("rb") as source, stdout.open("wb") as sink:
        result = subprocess.run(command, stdin=source, stdout=sink, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if result.returncode != 0 or result.stderr:
        return (f"{' '.join(map(str, command))}: exit status {result.returncode}\n"
                + result.stderr.decode(errors="replace")[:4000])
    return ""


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not shutil.which("iconv"):
        print("skipped: iconv is not installed")
        return 77
    program = str(Path(sys.argv[1]).resolve())

    with tempfile.TemporaryDirectory() as folder:
        files = {name: Path(folder, name) for name in
                 ("typed.utf8", "typed.cp949", "shown.cp949", "expected.utf8", "shown.utf8")}
        files["typed.utf8"].write_text(session(), encoding="utf-8")
        steps = [
            (["iconv", "-f", "UTF-8", "-t", "CP949"], "typed.utf8", "typed.cp949"),
            ([program], "typed.cp949", "shown.cp949"),
            (["iconv", "-f", "CP949", "-t", "UTF-8"], "shown.cp949", "expected.utf8"),
            ([sys.executable, str(WRAPPER), program], "typed.utf8", "shown.utf8"),
        ]
        for command, source, sink in steps:
            problem = run(command, files[source], files[sink])
            if problem:
                print("FAIL", problem)
                return 1
        expected = files["expected.utf8"].read_bytes()
        shown = files["shown.utf8"].read_bytes()
        typed_size = files["typed.utf8"].stat().st_size

    if shown != expected:
        at = next((i for i, (a, b) in enumerate(zip(expected, shown)) if a != b), min(len(expected), len(shown)))
        line = expected.rfind(b"\n", 0, at) + 1   # the same in both up to `at`

        def from_line(data: bytes) -> str:
            end = data.find(b"\n", at)
            return repr(data[line:end if end >= 0 else len(data)].decode("utf-8", errors="backslashreplace"))

        print(f"FAIL: the wrapper's output differs from iconv's at byte {at:,}"
              f" ({len(shown):,} bytes against {len(expected):,}), in the line\n"
              f"  iconv:   {from_line(expected)}\n"
              f"  wrapper: {from_line(shown)}")
        return 1
    print(f"ok   {typed_size:,} bytes typed, {len(shown):,} shown, the same as iconv's")
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
