#!/usr/bin/env python3
"""Times scripted sessions: the program as it is, beside reference builds.

    bench/bench.py [--runs 5] [--before REV] [--baseline REV] [--previous REV]
                   [--sizes 25000,50000,...] [--reference-limit SECONDS]

Builds in build-bench/ the program as it is in the work tree, the same
program flushing at every line end (as a console program that flushes each
line would), and three earlier revisions: the version before records went
into a pool (--before), the baseline (--baseline), before removal went
through an index, and the previous version (--previous), which printed
through std::ostream and made six allocations a record. Then four tables:

1. The session: 100,000 adds, a list, 1,000 removals spread over the list, a
   list and exit. Each build, and `cat` of the same output bytes, three times
   as often as the third table. Targets: at most 1.6 times `cat`; at most 0.6
   of the time before the pool; no slower than the baseline; at most 0.8 of
   the previous version's time; at most a third of the per-line-flush time;
   where valgrind is installed, at most 250 million instructions, counted
   by callgrind in runs of their own (the median of five). Aim: at most 1.5 times `cat`.
2. Scaling: N adds (a tenth of the numbers twice), N removals in shuffled
   order, a list and exit, for each N, three times as often as the third
   table, with the baseline and the per-line-flush build beside the program
   up to the N where their runs are expected to take
   --reference-limit seconds in all. Targets: time per record at the largest
   N within 1.5 times that at the smallest; at most 120 bytes of peak memory
   per record between 50,000 and 200,000 records.
3. Chosen numbers: a session whose registration numbers would all share one
   slot of an index that took a number's low bits for its slot, as one that
   hashed an int to itself does, beside a session of the same size with
   ordinary numbers. Aim: at most twice the time.
4. Terminal: the session of the first table with the program's standard
   output and standard error on a pseudo-terminal, which this script reads
   in large pieces until the end; once with LC_ALL=C.UTF-8, where the
   program converts what it writes to UTF-8, and once with
   LC_ALL=ko_KR.EUC-KR, a CP949 terminal, which gets the program's bytes;
   interleaved, three times as often as the third table. Checked once
   beforehand: the UTF-8 shown is iconv's UTF-8 of the bytes shown. Target:
   converted at most 1.5 times the bytes' time.

Every process is started directly, without a shell: the program with its
standard output piped into `cat`, whose output goes to /dev/null, or in the
terminal table onto the terminal. Wall time runs from the program's start to
the end of both: the program's exit and cat's, or the program's exit and the
reader's end of input. Peak memory (not in the terminal table) comes from
GNU time (Debian package `time`) in a separate run. The builds being
compared run interleaved, and each figure is the median of --runs runs.
Exits 1 when a target is missed; a missed aim is only reported.
"""

import argparse
import errno
import filecmp
import functools
import os
import pty
import random
import re
import shutil
import statistics
import subprocess
import sys
import tarfile
import time
from pathlib import Path
from typing import Optional

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-bench"
BEFORE = "ef28bb1"     # the last revision before records went into a pool
BASELINE = "6de5527"   # the last revision whose removal walked the list
PREVIOUS = "952f3f4"   # the last revision that printed through std::ostream
GNU_TIME = "/usr/bin/time"   # Debian package `time`
VALGRIND = "valgrind"        # counts instructions; the table leaves them out without it

NAMES = ["홍길동", "김철수", "이영희", "박민수", "최지우", "정하늘", "Kim", "Lee"]
DEPARTMENTS = ["영업", "총무부", "개발", "인사", "A"]


def add_command(i: int, idnum: int) -> str:
    return f"1\n{idnum}\n{DEPARTMENTS[i % 5]}\n{NAMES[i % 8]}{i}\n{i % 30}\n{40 + i % 9}\n"


def write_session(path: Path, adds: int, removals: int) -> None:
    lines = [add_command(i, 900101000 + i) for i in range(adds)]
    lines.append("2\n")
    step = max(1, adds // removals)
    lines += [f"3\n{900101000 + k * step}\n" for k in range(removals)]   # spread, front to back
    lines.append("2\n5\n")
    path.write_bytes("".join(lines).encode("cp949"))


def write_scaling_session(path: Path, adds: int) -> None:
    """`adds` records, a tenth of them with a number that another one has,
    then one removal for each in shuffled order: the list ends empty."""
    rng = random.Random(adds)
    unique = adds - adds // 10
    numbers = [900101000 + i for i in range(unique)]
    numbers += rng.sample(numbers, adds - unique)
    rng.shuffle(numbers)
    lines = [add_command(i, idnum) for i, idnum in enumerate(numbers)]
    rng.shuffle(numbers)
    lines += [f"3\n{idnum}\n" for idnum in numbers]
    lines.append("2\n5\n")
    path.write_bytes("".join(lines).encode("cp949"))


# The index has a power of two of slots, 131,072 once it holds the 66,100
# numbers below: an index that took a number's low bits for its slot would
# put every multiple of SLOTS in the first one.
SLOTS = 131_072
MULTIPLES = 24_000   # multiples of SLOTS that fit in 32 bits: k from -12,000 to 11,999


def write_multiples_session(path: Path, step: int) -> None:
    """42,100 adds of odd numbers, then MULTIPLES adds of multiples of
    `step`, and the removal of each multiple. With step SLOTS, an index that
    took a number's low bits for its slot would put every multiple in one
    slot."""
    lines = [add_command(i, 2 * i + 1) for i in range(42_100)]
    half = MULTIPLES // 2
    numbers = [k * step for k in range(-half, half)]
    lines += [add_command(i, idnum) for i, idnum in enumerate(numbers)]
    lines += [f"3\n{idnum}\n" for idnum in numbers]
    lines.append("5\n")
    path.write_bytes("".join(lines).encode("cp949"))


def configure_and_build(source: Path, folder: Path, *options: str) -> Path:
    subprocess.run(["cmake", "-S", str(source), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release",
                    "-DEMPLOYEES_SANITIZE=OFF", *options], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(folder), "--target", "employees"], check=True,
                   stdout=subprocess.DEVNULL)
    return folder / "employees"


def build_revision(revision: str, name: str) -> Path:
    """The program as it was at git `revision`, built in WORK/name."""
    source = WORK / f"{name}-source"
    archive = WORK / f"{name}.tar"
    subprocess.run(["git", "-C", str(ROOT), "archive", "--output", str(archive), revision], check=True)
    with tarfile.open(archive) as tar:
        tar.extractall(source)
    return configure_and_build(source, WORK / name, "-DBUILD_TESTING=OFF")


def run_piped(command: list, stdin_path: Path) -> float:
    """Runs `command < stdin_path | cat > /dev/null`, each process started
    directly, and returns the wall seconds."""
    with open(stdin_path, "rb") as source:
        started = time.perf_counter()
        program = subprocess.Popen(command, stdin=source, stdout=subprocess.PIPE)
        sink = subprocess.Popen(["cat"], stdin=program.stdout, stdout=subprocess.DEVNULL)
        program.stdout.close()
        program.wait()
        sink.wait()
        seconds = time.perf_counter() - started
    if program.returncode or sink.returncode:
        sys.exit(f"{command[0]} ended with status {program.returncode}")
    return seconds


def run_on_terminal(command: list, stdin_path: Path, locale: str, received: list = None) -> float:
    """Runs `command < stdin_path` in the locale LC_ALL=`locale` with its
    standard output and standard error on a pseudo-terminal, which this
    process reads until the end, and returns the wall seconds. What the
    terminal showed is appended to `received`, if given, in pieces."""
    master, slave = pty.openpty()   # as a terminal starts: each line end goes out as CR LF
    with open(stdin_path, "rb") as source:
        started = time.perf_counter()
        program = subprocess.Popen(command, stdin=source, stdout=slave, stderr=slave,
                                   env=dict(os.environ, LC_ALL=locale))
        # The program must hold the terminal's only descriptors, or its exit
        # would not end the reading.
        os.close(slave)
        while True:
            try:
                chunk = os.read(master, 1 << 20)
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                break   # Linux's end: no process has the terminal open any more
            if not chunk:
                break
            if received is not None:
                received.append(chunk)
        program.wait()
        seconds = time.perf_counter() - started
    os.close(master)
    if program.returncode:
        sys.exit(f"{command[0]} ended with status {program.returncode} on a terminal in LC_ALL={locale}")
    return seconds


def peak_memory(command: list, stdin_path: Path) -> float:
    """The program's peak resident memory in MiB, from GNU time in a run of
    its own: a process forked from this script would count the script's
    memory too."""
    report = WORK / "time.txt"
    with open(stdin_path, "rb") as source:
        subprocess.run([GNU_TIME, "-f", "%M", "-o", str(report), *command], stdin=source,
                       stdout=subprocess.DEVNULL, check=True)
    return int(report.read_text().split()[-1]) / 1024


def count_instructions(command: list, stdin_path: Path, profile: Path, runs: int = 5) -> Optional[int]:
    """The instructions a run of `command < stdin_path` executes, counted by
    valgrind's callgrind, which leaves the profile of the last run in
    `profile` for callgrind_annotate; None where valgrind is not installed.
    Unlike a time, the count does not depend on how busy the machine is, but
    it does on the multiplier the index draws at start-up: most draws give
    counts within 1 % of each other, a rare one tens of millions more, so
    the figure is the median of `runs` runs."""
    if not shutil.which(VALGRIND):
        return None
    counts = []
    for _ in range(runs):
        with open(stdin_path, "rb") as source:
            run = subprocess.run([VALGRIND, "--tool=callgrind", f"--callgrind-out-file={profile}", *command],
                                 stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        counted = re.search(rb"Collected : (\d+)", run.stderr)
        if not counted:
            sys.exit(f"callgrind gave no count for {command[0]}:\n{run.stderr.decode(errors='replace')}")
        counts.append(int(counted.group(1)))
    return int(statistics.median(counts))


def interleave(runners: dict, runs: int) -> dict:
    """Calls every runner (a function that runs a process once and returns
    its wall seconds) once to warm up, then `runs` times interleaved; returns
    each label's median seconds."""
    seconds = {label: [] for label in runners}
    # The sessions and outputs just written are still being written back to
    # disk; left to it, that would take its time from the first runs.
    os.sync()
    for run_once in runners.values():
        run_once()   # a first run, untimed, warms the caches
    for run in range(runs):
        # In turn, and in the opposite order every other time, so that no
        # build always runs right after the same one.
        order = list(runners.items())
        for label, run_once in order if run % 2 == 0 else reversed(order):
            seconds[label].append(run_once())
    return {label: statistics.median(times) for label, times in seconds.items()}


def measure(commands: dict, stdin_path: Path, runs: int) -> dict:
    """Runs every command once to warm up, then `runs` times interleaved, and
    once more for its memory; returns for each label (median seconds, peak
    MiB)."""
    medians = interleave({label: functools.partial(run_piped, command, stdin_path)
                          for label, command in commands.items()}, runs)
    return {label: (medians[label], peak_memory(command, stdin_path)) for label, command in commands.items()}


def judge(what: str, value: float, most: float, target: bool) -> bool:
    """Prints a ratio against its limit. A target missed fails the run; an
    aim missed is only reported. Returns whether a target was missed."""
    kind = "target" if target else "aim"
    met = value <= most
    print(f"  {what:<44} {value:7.2f}  ({kind} at most {most:g}: {'met' if met else 'NOT MET'})")
    return target and not met


def session_table(builds: dict, runs: int) -> bool:
    session, output = WORK / "session.txt", WORK / "output.txt"
    write_session(session, 100_000, 1_000)
    outputs = {}
    for label, program in builds.items():
        outputs[label] = WORK / f"output-{label.replace(' ', '-')}.txt"
        with open(session, "rb") as source, open(outputs[label], "wb") as sink:
            subprocess.run([str(program)], stdin=source, stdout=sink, check=True)
    if not all(filecmp.cmp(outputs["employees"], other, shallow=False) for other in outputs.values()):
        sys.exit("the builds printed different bytes")
    outputs["employees"].replace(output)

    commands = {label: [str(program)] for label, program in builds.items()}
    commands["cat of the same output"] = ["cat", str(output)]
    print(f"Session: 100,000 adds, list, 1,000 removals, list, exit; "
          f"{session.stat().st_size / 1e6:.1f} MB in, {output.stat().st_size / 1e6:.1f} MB out; "
          f"median of {3 * runs} runs, output piped to cat > /dev/null")
    # Two targets rest on these ratios, and single runs on a shared machine
    # vary by a fifth: three times the runs.
    times = measure(commands, session, 3 * runs)
    for label, (seconds, peak) in times.items():
        print(f"  {label:<28} {seconds:8.3f} s   peak {peak:5.1f} MiB")

    shipped = times["employees"][0]
    missed = judge("against cat", shipped / times["cat of the same output"][0], 1.6, target=True)
    judge("against cat", shipped / times["cat of the same output"][0], 1.5, target=False)
    missed |= judge("against the version before the pool", shipped / times["before the pool"][0], 0.6,
                    target=True)
    missed |= judge("against the baseline", shipped / times["baseline"][0], 1, target=True)
    missed |= judge("against the previous version", shipped / times["previous version"][0], 0.8, target=True)
    missed |= judge("against flush every line", shipped / times["flush every line"][0], 0.33, target=True)

    instructions = count_instructions(commands["employees"], session, WORK / "callgrind.session")
    if instructions is None:
        print(f"  instructions: not counted ({VALGRIND} is not installed)")
    else:
        print(f"  instructions (callgrind; profile in {WORK / 'callgrind.session'}): {instructions:,}")
        missed |= judge("instructions (millions)", instructions / 1e6, 250, target=True)
    return missed


# The reference builds in the scaling table, and how their time grows with N:
# the baseline's removal walks the list, the other flushes every line.
REFERENCES = {"baseline": 2, "flush every line": 1}


def scaling_table(builds: dict, sizes: list, runs: int, limit: float) -> bool:
    # The target compares the smallest N, whose runs take some 50 ms, with the
    # largest: three times the runs, as for the session.
    runs *= 3
    print(f"\nScaling: N adds (a tenth of the numbers twice), N removals in shuffled order, "
          f"list, exit; median of {runs} runs")
    print(f"  {'N':>8} {'employees':>10} {'per record':>11} {'peak':>9}"
          + "".join(f"   {label:>22}" for label in REFERENCES))
    per_record, peaks = {}, {}
    # Each reference's seconds over N to its growth, from the last N it ran.
    rate = {label: 0.0 for label in REFERENCES}
    for size in sizes:
        session = WORK / f"scaling-{size}.txt"
        write_scaling_session(session, size)
        commands = {"employees": [str(builds["employees"])]}
        for label, growth in REFERENCES.items():
            if rate[label] * size ** growth * runs <= limit:
                commands[label] = [str(builds[label])]
        times = measure(commands, session, runs)
        seconds, peaks[size] = times["employees"]
        per_record[size] = seconds / size * 1e6
        line = f"  {size:>8,} {seconds:8.3f} s {per_record[size]:8.2f} µs {peaks[size]:6.1f} MiB"
        for label, growth in REFERENCES.items():
            if label in times:
                reference = times[label][0]
                rate[label] = reference / size ** growth
                line += f"   {reference:7.2f} s {reference / size * 1e6:8.2f} µs"
            else:
                rate[label] = float("inf")
                line += f"   {'(not run: too slow)':>22}"
        print(line)

    smallest, largest = min(sizes), max(sizes)
    missed = judge(f"time per record, {largest:,} against {smallest:,}",
                   per_record[largest] / per_record[smallest], 1.5, target=True)
    if 50_000 in peaks and 200_000 in peaks:
        per_record_bytes = (peaks[200_000] - peaks[50_000]) * 1024 * 1024 / 150_000
        missed |= judge("peak memory per record (bytes), 50,000 to 200,000", per_record_bytes, 120, target=True)
    return missed


def chosen_numbers_table(builds: dict, runs: int) -> bool:
    print(f"\nChosen numbers: {42_100 + MULTIPLES:,} adds, the last {MULTIPLES:,} multiples of a "
          f"slot count or else even numbers, and their removals; median of {runs} runs")
    ordinary, chosen = WORK / "ordinary.txt", WORK / "chosen.txt"
    write_multiples_session(ordinary, 2)
    write_multiples_session(chosen, SLOTS)
    commands = {"employees": [str(builds["employees"])]}
    usual = measure(commands, ordinary, runs)["employees"][0]
    picked = measure(commands, chosen, runs)["employees"][0]
    print(f"  ordinary numbers {usual:6.3f} s, chosen numbers {picked:6.3f} s")
    return judge("chosen against ordinary", picked / usual, 2, target=False)


# The terminal table's two runs: on a terminal in a UTF-8 locale the program
# converts what it writes to UTF-8; on a CP949 terminal it writes its bytes.
LOCALES = {"converted (LC_ALL=C.UTF-8)": "C.UTF-8", "bytes (LC_ALL=ko_KR.EUC-KR)": "ko_KR.EUC-KR"}
UTF8, CP949 = LOCALES.values()


def terminal_table(builds: dict, runs: int) -> bool:
    session = WORK / "session.txt"
    write_session(session, 100_000, 1_000)
    program = [str(builds["employees"])]
    # Once, outside the timing: the converted run must show what iconv makes
    # of the bytes, or the two runs would not be doing the same work.
    shown = {}
    for locale in LOCALES.values():
        pieces = []
        run_on_terminal(program, session, locale, pieces)
        shown[locale] = b"".join(pieces)
    if shown[UTF8] == shown[CP949]:
        sys.exit(f"the program wrote the same to a terminal in LC_ALL={UTF8} and in LC_ALL={CP949}: "
                 f"does `locale -a` list both? (localedef -i ko_KR -f EUC-KR ko_KR.EUC-KR)")
    iconv = subprocess.run(["iconv", "-f", "CP949", "-t", "UTF-8"], input=shown[CP949],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if iconv.returncode:
        sys.exit(f"iconv could not convert what the terminal showed in LC_ALL={CP949}: "
                 f"{iconv.stderr.decode().strip()}")
    if shown[UTF8] != iconv.stdout:
        converted, expected = WORK / "terminal-converted.txt", WORK / "terminal-iconv.txt"
        converted.write_bytes(shown[UTF8])
        expected.write_bytes(iconv.stdout)
        sys.exit(f"the program's UTF-8 on a terminal differs from iconv's: cmp {converted} {expected}")

    # The ratio carries a target, and single runs vary by a fifth: three
    # times the runs, as for the session.
    runs *= 3
    print(f"\nTerminal: the session with output and messages on a pseudo-terminal read by this "
          f"script; {len(shown[CP949]) / 1e6:.1f} MB of bytes, {len(shown[UTF8]) / 1e6:.1f} MB "
          f"converted; median of {runs} runs")
    times = interleave({label: functools.partial(run_on_terminal, program, session, locale)
                        for label, locale in LOCALES.items()}, runs)
    for label, seconds in times.items():
        print(f"  {label:<28} {seconds:8.3f} s")
    converted, plain = (times[label] for label in LOCALES)
    return judge("converted against bytes", converted / plain, 1.5, target=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--before", default=BEFORE, help="git revision of the version before the pool")
    parser.add_argument("--baseline", default=BASELINE, help="git revision of the baseline build")
    parser.add_argument("--previous", default=PREVIOUS, help="git revision of the previous version")
    parser.add_argument("--sizes", default="25000,50000,100000,200000,400000")
    parser.add_argument("--reference-limit", type=float, default=60.0,
                        help="seconds a reference build's runs at one N of the scaling table may take")
    args = parser.parse_args()

    if not Path(GNU_TIME).exists():
        sys.exit(f"needs GNU time at {GNU_TIME} (apt-get install time)")
    WORK.mkdir(exist_ok=True)
    builds = {
        "employees": configure_and_build(ROOT, WORK / "shipped", "-DEMPLOYEES_FLUSH_EVERY_LINE=OFF"),
        "before the pool": build_revision(args.before, "before"),
        "baseline": build_revision(args.baseline, "baseline"),
        "previous version": build_revision(args.previous, "previous"),
        "flush every line": configure_and_build(ROOT, WORK / "flush-every-line",
                                                "-DEMPLOYEES_FLUSH_EVERY_LINE=ON"),
    }
    missed = session_table(builds, args.runs)
    sizes = [int(size) for size in args.sizes.split(",")]
    missed |= scaling_table(builds, sizes, args.runs, args.reference_limit)
    missed |= chosen_numbers_table(builds, args.runs)
    missed |= terminal_table(builds, args.runs)
    print("\na target was NOT MET" if missed else "\nevery target met")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
