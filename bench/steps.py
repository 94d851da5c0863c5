#!/usr/bin/env python3
"""What each change bought: the session's instructions and time, revision by revision.

    bench/steps.py REV [REV ...] [--work-tree] [--runs 21]

Builds each git revision given, and with --work-tree the program as it is in
the work tree, in build-bench/ as bench.py builds (Release), and runs the
session of bench.py's first table (100,000 adds, a list, 1,000 removals, a
list and exit) with each: five times under valgrind's callgrind, which
counts its instructions the same on a busy machine as on a quiet one (the
median, as bench.py takes it), and --runs times
interleaved with `cat` of the same output, output piped to
`cat > /dev/null` as bench.py does, for the median wall time and the
median processor time (user and system) of the program alone, which
another busy core disturbs less. Every build must print the same bytes.
Prints one row a build: instructions, median times, and the wall time
against `cat`'s.
"""

import argparse
import filecmp
import functools
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402


PROCESSOR = {}   # each build's processor seconds, run by run


def run_piped_counting(label: str, command: list, stdin_path: Path) -> float:
    """bench.run_piped, keeping the program's own processor seconds in
    PROCESSOR[label] too."""
    with open(stdin_path, "rb") as source:
        started = time.perf_counter()
        program = subprocess.Popen(command, stdin=source, stdout=subprocess.PIPE)
        sink = subprocess.Popen(["cat"], stdin=program.stdout, stdout=subprocess.DEVNULL)
        program.stdout.close()
        _, status, usage = os.wait4(program.pid, 0)
        program.returncode = os.waitstatus_to_exitcode(status)
        sink.wait()
        seconds = time.perf_counter() - started
    if program.returncode or sink.returncode:
        sys.exit(f"{command[0]} ended with status {program.returncode}")
    PROCESSOR.setdefault(label, []).append(usage.ru_utime + usage.ru_stime)
    return seconds


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("revisions", nargs="*", help="git revisions, oldest first")
    parser.add_argument("--work-tree", action="store_true", help="the program as it is in the work tree too")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    if not args.revisions and not args.work_tree:
        parser.error("name a revision, or --work-tree")

    bench.WORK.mkdir(exist_ok=True)
    builds = {revision: bench.build_revision(revision, f"step-{revision}") for revision in args.revisions}
    if args.work_tree:
        builds["work tree"] = bench.configure_and_build(bench.ROOT, bench.WORK / "step-work-tree",
                                                        "-DBUILD_TESTING=OFF")

    session = bench.WORK / "session.txt"
    bench.write_session(session, 100_000, 1_000)
    outputs = {}
    for label, program in builds.items():
        outputs[label] = bench.WORK / f"step-output-{label.replace(' ', '-')}.txt"
        with open(session, "rb") as source, open(outputs[label], "wb") as sink:
            subprocess.run([str(program)], stdin=source, stdout=sink, check=True)
    first = next(iter(outputs.values()))
    if not all(filecmp.cmp(first, other, shallow=False) for other in outputs.values()):
        sys.exit("the builds printed different bytes")

    instructions = {label: bench.count_instructions([str(program)], session,
                                                    bench.WORK / f"callgrind.{label.replace(' ', '-')}")
                    for label, program in builds.items()}
    runners = {label: functools.partial(run_piped_counting, label, [str(program)], session)
               for label, program in builds.items()}
    runners["cat"] = functools.partial(bench.run_piped, ["cat", str(first)], session)
    times = bench.interleave(runners, args.runs)

    print(f"Session: {session.stat().st_size / 1e6:.1f} MB in, {first.stat().st_size / 1e6:.1f} MB out; "
          f"median of {args.runs} runs, output piped to cat > /dev/null")
    print(f"  {'build':<12} {'instructions':>14} {'time':>9} {'processor':>11} {'against cat':>12}")
    for label in builds:
        counted = f"{instructions[label]:,}" if instructions[label] is not None else "(no valgrind)"
        processor = statistics.median(PROCESSOR[label][1:])   # the first run warmed up
        print(f"  {label:<12} {counted:>14} {times[label]:7.3f} s {processor:9.3f} s "
              f"{times[label] / times['cat']:12.2f}")
    print(f"  {'cat':<12} {'':>14} {times['cat']:7.3f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
