#!/usr/bin/env python3
"""Times the key reader against the line editor before it.

    bench/keys.py [--before REV] [--runs 15]

Builds in build-bench/ the program as it is in the work tree and as it was
at --before (the last revision whose line editor read the terminal through
libedit's own read), then two tables, the builds interleaved, each figure
the median of its runs:

1. Pipes: the session of bench.py's first table (100,000 adds, a list,
   1,000 removals, a list and exit) through a pipe, where no line editor
   runs. Target: at most 1.02 of the time before.
2. A paste at a terminal: the program on a pseudo-terminal in C.UTF-8 with
   TERM=xterm, so that libedit edits the answers, given 1, 123, 영업, a name
   of 10,000 syllables, 3, 40 and 5 at once, as a paste arrives, while this
   script reads the screen until the program ends. Target: at most 1.1 of
   the time before. The program's processor time is shown beside it: the
   wall time of a run on a pseudo-terminal depends on how the program and
   this script are scheduled, and varies by a fifth from one invocation of
   the script to the next.
3. The same paste at a CP949 terminal (LANG=ko_KR.EUC-KR, the keys CP949
   bytes, whether or not the system has the locale), against the paste at
   the UTF-8 terminal, both by the program as it is. Target: at most 1.2.
"""

import argparse
import errno
import functools
import os
import pty
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402

BEFORE = "7298748"   # the last revision without the key reader


CPU = {}   # each program's processor seconds (user and system), run by run


def run_pasted(program: Path, typed: bytes, lang: str = "C.UTF-8") -> float:
    """Runs `program` on a pseudo-terminal in the locale `lang` with `typed`
    waiting for it, reads the terminal until the program ends, and returns
    the wall seconds; its processor seconds go to CPU, by program and
    locale."""
    master, slave = pty.openpty()
    started = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        os.close(master)
        import fcntl, termios  # noqa: E401
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for descriptor in (0, 1, 2):
            os.dup2(slave, descriptor)
        os.execve(str(program), [str(program)], {"LANG": lang, "TERM": "xterm", "PATH": os.environ["PATH"]})
    os.close(slave)
    written = 0
    while True:
        if written < len(typed):
            written += os.write(master, typed[written:written + 4096])
        try:
            os.read(master, 1 << 20)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            break
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - started
    CPU.setdefault((program, lang), []).append(usage.ru_utime + usage.ru_stime)
    os.close(master)
    if status != 0:
        sys.exit(f"{program} ended with status {status} on the terminal")
    return seconds


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", default=BEFORE)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    bench.WORK.mkdir(exist_ok=True)
    builds = {
        "now": bench.configure_and_build(bench.ROOT, bench.WORK / "shipped", "-DEMPLOYEES_FLUSH_EVERY_LINE=OFF"),
        "before": bench.build_revision(args.before, "keys-before"),
    }
    missed = False

    session = bench.WORK / "session.txt"
    bench.write_session(session, 100_000, 1_000)
    print(f"Pipes: the session, median of {args.runs} runs")
    times = bench.interleave({label: functools.partial(bench.run_piped, [str(program)], session)
                              for label, program in builds.items()}, args.runs)
    for label, seconds in times.items():
        print(f"  {label:<28} {seconds:8.3f} s")
    missed |= bench.judge("now against before", times["now"] / times["before"], 1.02, target=True)

    name = "".join("가나다라마바사아자차카타파하"[i % 14] for i in range(10_000))
    typed = f"1\n123\n영업\n{name}\n3\n40\n5\n".encode()
    print(f"\nA paste at a terminal: a name of 10,000 syllables, median of {args.runs} runs")
    times = bench.interleave({label: functools.partial(run_pasted, program, typed)
                              for label, program in builds.items()}, args.runs)
    for label, seconds in times.items():
        cpu = statistics.median(CPU[builds[label], "C.UTF-8"])
        print(f"  {label:<28} {seconds:8.3f} s   (processor: {cpu:.3f} s)")
    missed |= bench.judge("now against before", times["now"] / times["before"], 1.1, target=True)

    cp949 = f"1\n123\n영업\n{name}\n3\n40\n5\n".encode("cp949")
    print(f"\nThe paste at a UTF-8 and at a CP949 terminal, now, median of {args.runs} runs")
    now = builds["now"]
    terminals = {"UTF-8 (C.UTF-8)": ("C.UTF-8", typed), "CP949 (ko_KR.EUC-KR)": ("ko_KR.EUC-KR", cp949)}
    times = bench.interleave({label: functools.partial(run_pasted, now, keys, lang)
                              for label, (lang, keys) in terminals.items()}, args.runs)
    for label, seconds in times.items():
        cpu = statistics.median(CPU[now, terminals[label][0]])
        print(f"  {label:<28} {seconds:8.3f} s   (processor: {cpu:.3f} s)")
    missed |= bench.judge("CP949 against UTF-8", times["CP949 (ko_KR.EUC-KR)"] / times["UTF-8 (C.UTF-8)"], 1.2,
                          target=True)

    print("\na target was NOT MET" if missed else "\nevery target met")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
