"""What the table runners share: the runner's presence, the choice of cases
by platform and by name, and running them one by one with the closing count.
"""

import shutil
import time
from typing import Callable, Iterable, Optional

# How far past the expected output a runner reads before it calls the
# program runaway: one pipe's worth.
OVERRUN = 64 * 1024


def missing_runner(runner: list) -> Optional[str]:
    """Why the cases cannot run (a line for CTest's skip), or None."""
    if runner and not shutil.which(runner[0]):
        return f"skipped: {runner[0]} is not installed"
    return None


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
