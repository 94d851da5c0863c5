"""What the table runners share: their common arguments, the runner's
presence, the choice of cases by platform and by name, running them one
by one with the closing count, and whether a locale exists.
"""

import argparse
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Iterable

# How far past the expected output a runner reads before it calls the
# program runaway: one pipe's worth.
OVERRUN = 64 * 1024


def arguments(description: str) -> argparse.ArgumentParser:
    """The arguments every table runner takes; a runner adds its own."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("program")
    parser.add_argument("--runner", default="", help="command to run the program under")
    parser.add_argument("--windows", action="store_true", help="a Windows program: CR LF line ends")
    parser.add_argument("--only", default="", help="comma-separated case names")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds a case may take")
    return parser


def prepare(args, cases: Iterable) -> tuple:
    """(the command that runs the program, the cases chosen). Ends the run
    with 77 (skipped) when the runner is missing, 2 for an unknown case."""
    runner = shlex.split(args.runner)
    if runner and not shutil.which(runner[0]):
        print(f"skipped: {runner[0]} is not installed")
        sys.exit(77)
    try:
        chosen = choose(cases, args.windows, args.only)
    except ValueError as error:
        print(error)
        sys.exit(2)
    return runner + [str(Path(args.program).resolve())], chosen


def choose(cases: Iterable, windows: bool, only: str) -> list:
    """The cases for the platform, and of those the ones named in `only`
    (comma-separated) if it names any. An unknown name is a ValueError."""
    platform = "windows" if windows else "posix"
    cases = [c for c in cases if c.platform in ("any", platform)]
    if not only:
        return cases
    wanted = only.split(",")
    unknown = set(wanted) - {c.name for c in cases}
    if unknown:
        raise ValueError("no such case: " + ", ".join(sorted(unknown)))
    return [c for c in cases if c.name in wanted]


def run_all(cases: list, run: Callable) -> int:
    """Runs each case through `run`, which returns what went wrong or an
    empty string; prints a line per case and the count. Returns the exit
    status: 1 if any case failed."""
    failed = 0
    for case in cases:
        started = time.monotonic()
        problem = run(case)
        took = time.monotonic() - started
        if problem:
            failed += 1
            print(f"FAIL {case.name} ({took:.2f} s)\n  {problem}", flush=True)
        else:
            print(f"ok   {case.name} ({took:.2f} s)", flush=True)
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def locale_exists(name: str) -> bool:
    """Whether the C library has the locale: a locale it lacks falls back to
    C without a word, and Wine with it to English."""
    wanted = name.lower().replace("-", "")
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return any(entry.lower().replace("-", "") == wanted for entry in listed)
