#!/usr/bin/env python3
"""Times a scripted session: 100,000 adds, a list, 1,000 removals, a list, exit.

    bench/bench.py [--adds 100000] [--removals 1000] [--runs 5]

Builds the program twice in build-bench/ (as shipped, and flushing at every
line end as a console program that flushes each line would), runs each on the
same session with its output through a pipe (`| cat > /dev/null`), and runs
`cat` of the same output bytes through the same pipe: the cost of the bytes
alone. Prints the median wall time and the peak memory of each, and the two
ratios: against the per-line-flush build (target: at most 0.33) and against
cat (aim: at most 4).
"""

import argparse
import filecmp
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-bench"
GNU_TIME = "/usr/bin/time"   # Debian package `time`

NAMES = ["홍길동", "김철수", "이영희", "박민수", "최지우", "정하늘", "Kim", "Lee"]
DEPARTMENTS = ["영업", "총무부", "개발", "인사", "A"]


def write_session(path: Path, adds: int, removals: int) -> None:
    lines = []
    for i in range(adds):
        lines.append(f"1\n{900101000 + i}\n{DEPARTMENTS[i % 5]}\n{NAMES[i % 8]}{i}\n{i % 30}\n{40 + i % 9}\n")
    lines.append("2\n")
    step = max(1, adds // removals)
    for k in range(removals):   # spread over the list, front to back
        lines.append(f"3\n{900101000 + k * step}\n")
    lines.append("2\n5\n")
    path.write_bytes("".join(lines).encode("cp949"))


def build(name: str, *options: str) -> Path:
    folder = WORK / name
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release", *options],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(folder), "--target", "employees"], check=True,
                   stdout=subprocess.DEVNULL)
    return folder / "employees"


def run_piped(command: str, stdin_path: Path) -> tuple:
    """Runs `command < stdin_path | cat > /dev/null` under GNU time.

    Returns (wall seconds, peak KiB of the largest process in the pipeline).
    GNU time, not this script, starts the pipeline, so no copy of this
    script's memory is counted; the wall time is taken here, finer than
    GNU time's hundredths.
    """
    report = WORK / "time.txt"
    started = time.perf_counter()
    subprocess.run([GNU_TIME, "-f", "%M", "-o", str(report), "sh", "-c",
                    f"{command} < '{stdin_path}' | cat > /dev/null"], check=True)
    seconds = time.perf_counter() - started
    return seconds, int(report.read_text().split()[-1])


def measure(label: str, command: str, stdin_path: Path, runs: int) -> float:
    results = [run_piped(command, stdin_path) for _ in range(runs)]
    seconds = statistics.median(r[0] for r in results)
    peak = max(r[1] for r in results)
    print(f"  {label:<28} {seconds:8.3f} s   peak {peak / 1024:5.1f} MiB")
    return seconds


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--adds", type=int, default=100_000)
    parser.add_argument("--removals", type=int, default=1_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    if not Path(GNU_TIME).exists() or not shutil.which("cmake"):
        sys.exit(f"needs cmake and GNU time at {GNU_TIME} (apt-get install time)")
    WORK.mkdir(exist_ok=True)
    program = build("shipped")
    flushing = build("flush-every-line", "-DEMPLOYEES_FLUSH_EVERY_LINE=ON")

    session = WORK / "session.txt"
    output = WORK / "output.txt"
    write_session(session, args.adds, args.removals)
    reference = WORK / "output-flush-every-line.txt"
    for built, printed in ((program, output), (flushing, reference)):
        with open(session, "rb") as source, open(printed, "wb") as sink:
            subprocess.run([str(built)], stdin=source, stdout=sink, check=True)
    if not filecmp.cmp(output, reference, shallow=False):
        sys.exit("the two builds printed different bytes")

    print(f"session: {args.adds:,} adds, list, {args.removals:,} removals, list, exit; "
          f"{session.stat().st_size / 1e6:.1f} MB in, {output.stat().st_size / 1e6:.1f} MB out; "
          f"median of {args.runs} runs, output piped to cat > /dev/null")
    shipped = measure("employees", f"'{program}'", session, args.runs)
    per_line = measure("employees, flush every line", f"'{flushing}'", session, args.runs)
    bytes_only = measure("cat of the same output", f"cat '{output}'", session, args.runs)
    print(f"  against flush every line: {shipped / per_line:.2f} (target at most 0.33)")
    print(f"  against cat:              {shipped / bytes_only:.1f} (aim at most 4)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
