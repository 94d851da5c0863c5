#!/usr/bin/env python3
"""Checks the manual pages this build made, as man shows them.

    manual_pages.py PROGRAM VERSION PAGE...

For each page:
1. its heading carries VERSION and a date, and no placeholder is left;
2. groff renders it for a UTF-8 terminal, as man does there (preconv's
   -K utf8, -Tutf8), without a single warning (-ww), and for its default
   typesetter with none but for the Hangul its fonts lack;
3. the scripted session under EXAMPLES, run as written with PROGRAM first
   on PATH, prints exactly what the page shows after it (less the blanks at
   line ends, which a page cannot show);
4. its SYNOPSIS and its OPTIONS name the options that PROGRAM --help
   lists, `--` (the end of the options) among them, and no other.

Exits 77 (skipped) where groff is missing.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

SECONDS = 60
# The sections that name the options, as each language calls them.
SYNOPSIS = {"SYNOPSIS", "사용법"}
OPTIONS = {"OPTIONS", "옵션"}
HANGUL_GLYPH = re.compile(r"warning: can't find special character 'u(A[C-F]|B.|C.|D[0-7])..'$")
UNESCAPED = [("\\(aq", "'"), ("\\-", "-"), ("\\e", "\\"), ("\\&", "")]


def examples(source: str) -> list:
    """The text of each .EX block, unescaped."""
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE$", source, re.M | re.S)
    for escaped, plain in UNESCAPED:
        blocks = [block.replace(escaped, plain) for block in blocks]
    return blocks


def check_heading(source: str, version: str) -> list:
    heading = next((line for line in source.splitlines() if line.startswith(".TH ")), "")
    if not re.fullmatch(rf'\.TH EMPLOYEES 1 \d{{4}}-\d\d-\d\d "employees {re.escape(version)}" ".+"', heading):
        return [f"the heading {heading!r} lacks the date or version {version}"]
    return [f"a placeholder is left: {line!r}" for line in source.splitlines() if re.search(r"@\w+@", line)]


def check_rendering(page: Path) -> list:
    """Rendered for a terminal, no warning may come. groff's typesetter
    (PostScript, its default) has no glyphs for Hangul, but warns of what
    the terminal lets pass, such as a font that does not exist: there every
    warning but a missing Hangul syllable counts."""
    problems = []
    for device in ["-Tutf8", "-Tps"]:
        command = ["groff", "-K", "utf8", device, "-man", "-ww", "-z", str(page)]
        rendered = subprocess.run(command, capture_output=True, text=True, timeout=SECONDS)
        warnings = [line for line in rendered.stderr.splitlines() if not HANGUL_GLYPH.search(line)]
        if rendered.returncode != 0 or rendered.stdout or warnings:
            problems.append(f"{' '.join(command)}:\n{rendered.stdout}" + "\n".join(warnings))
    return problems


def check_example(source: str, program: Path) -> list:
    blocks = examples(source)
    session = next((i for i, block in enumerate(blocks)
                    if block.startswith("printf ") and "employees |" in block), None)
    if session is None or session + 1 >= len(blocks):
        return ["no scripted session with its output under EXAMPLES"]
    command, shown = blocks[session], blocks[session + 1]
    path = f"{program.parent}{os.pathsep}{os.environ.get('PATH', '')}"
    ran = subprocess.run(["sh", "-c", command], capture_output=True, timeout=SECONDS,
                         env=dict(os.environ, PATH=path))
    printed = "".join(line.rstrip(" ") + "\n" for line in ran.stdout.decode(errors="replace").splitlines())
    if ran.returncode != 0 or ran.stderr or printed != shown:
        return [f"the session under EXAMPLES:\n{command}exit status {ran.returncode}, "
                f"standard error {ran.stderr.decode(errors='replace')!r}, printed:\n{printed}"
                f"where the page shows:\n{shown}"]
    return []


def sections(source: str) -> dict:
    """Each section's text, by its name."""
    return {name: text for name, text in
            re.findall(r'^\.SH "?(.+?)"?\n(.*?)(?=^\.SH |\Z)', source, re.M | re.S)}


def check_options(source: str, program: Path) -> list:
    helped = subprocess.run([str(program), "--help"], capture_output=True, text=True, timeout=SECONDS,
                            stdin=subprocess.DEVNULL)
    # An option, or "--" alone, at the start of an indented line.
    listed = set(re.findall(r"^ +(--[a-z-]*)(?: |$)", helped.stdout, re.M))
    if helped.returncode != 0 or not listed:
        return [f"{program.name} --help: exit status {helped.returncode}, lists no option:\n{helped.stdout}"]
    by_name = sections(source)
    synopsis = next((by_name[name] for name in SYNOPSIS if name in by_name), "")
    options = next((by_name[name] for name in OPTIONS if name in by_name), "")
    named = {"SYNOPSIS": set(re.findall(r"\\-\\-([a-z-]*)", synopsis)),
             "OPTIONS": set(re.findall(r"^\.B \\-\\-([a-z-]*)$", options, re.M))}
    return [f"{where} names {sorted('--' + o for o in found)}, --help lists {sorted(listed)}"
            for where, found in named.items() if {"--" + o for o in found} != listed]


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program, version, pages = Path(sys.argv[1]).resolve(), sys.argv[2], [Path(p) for p in sys.argv[3:]]
    if not shutil.which("groff"):
        print("skipped: the manual pages test needs groff (apt-get install groff)")
        return 77
    failed = 0
    for page in pages:
        source = page.read_text(encoding="utf-8")
        for name, problems in [("heading", check_heading(source, version)),
                               ("renders_without_warnings", check_rendering(page)),
                               ("example_session_prints_what_the_page_shows", check_example(source, program)),
                               ("options_are_those_of_help", check_options(source, program))]:
            failed += bool(problems)
            label = f"{name} ({page})"
            print(f"FAIL {label}\n  " + "\n  ".join(problems) if problems else f"ok   {label}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
