#!/usr/bin/env python3
"""Runs a table of transcripts against the program and compares every byte.

    run_transcripts.py PROGRAM [--table cases] [--runner "wine"] [--windows]
                               [--only NAME,NAME] [--memory-limit MIB]

Each case's arguments are given to the program and its input is written to
its standard input at once; its standard output and its standard error must
match byte for byte (most cases expect no error: a sanitizer or valgrind
report fails the case) and its exit status must match. Output is read as it comes and the case fails as soon as there is
more than a little past what was expected, so a program that prints without
end fails at once instead of filling this runner's memory. --windows is for the Windows program: every line end is CR LF, typed
and shown, and the cases for POSIX alone are left out (and the reverse
without it).
--memory-limit caps each run's address space, so a program that kept what it
has already read would fail. Exits 77 (skipped) when the runner is missing.
"""

import difflib
import importlib
import os
import resource
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from table import OVERRUN, arguments, prepare, run_all  # noqa: E402
from transcript import Stream  # noqa: E402

# How much of the standard error a failure shows.
ERRORS_SHOWN = 4000


def readable(data: bytes) -> list:
    return data.decode("cp949", errors="backslashreplace").splitlines(keepends=True)


def difference(expected: bytes, actual: bytes) -> str:
    lines = difflib.unified_diff(readable(expected), readable(actual), "expected", "actual", n=2)
    text = "".join(list(lines)[:60])
    return text if len(text) < 6000 else text[:6000] + "\n...\n"


def feed(stdin, chunks) -> None:
    """Writes the typed input and ends it; the program may stop reading early."""
    try:
        for chunk in chunks:
            stdin.write(chunk)
    except OSError:   # BrokenPipeError: the program has ended
        pass
    finally:
        try:
            stdin.close()
        except OSError:
            pass


def read_output(stream, into: bytearray, limit: int) -> None:
    """Reads until the stream ends or more than `limit` bytes have come."""
    while len(into) <= limit:
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            return
        into += chunk


def read_errors(stream, into: bytearray, keep: int) -> None:
    """Reads to the end (the program must never wait to write), keeping the
    first `keep` bytes."""
    while True:
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            return
        into += chunk[:max(0, keep - len(into))]


def run_case(command: list, case, windows: bool, timeout: float, memory_limit: int) -> str:
    """Returns what went wrong, or an empty string."""
    typed, shown, expected_errors = case.typed, case.shown, case.errors
    chunks = typed.chunks() if isinstance(typed, Stream) else [typed]
    if windows:
        chunks = (chunk.replace(b"\n", b"\r\n") for chunk in chunks)
        shown = shown.replace(b"\n", b"\r\n")
        expected_errors = expected_errors.replace(b"\n", b"\r\n")

    def limit_memory():
        if memory_limit:
            size = memory_limit * 1024 * 1024
            resource.setrlimit(resource.RLIMIT_AS, (size, size))

    deadline = time.monotonic() + timeout
    process = subprocess.Popen(command + list(case.arguments), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=limit_memory)
    output, errors = bytearray(), bytearray()
    threads = [threading.Thread(target=feed, args=(process.stdin, chunks), daemon=True),
               threading.Thread(target=read_errors, args=(process.stderr, errors, ERRORS_SHOWN), daemon=True)]
    reader = threading.Thread(target=read_output, args=(process.stdout, output, len(shown) + OVERRUN), daemon=True)
    for thread in threads + [reader]:
        thread.start()

    # The program must end on its own, with no more output than expected.
    stopped = ""
    reader.join(max(0.0, deadline - time.monotonic()))
    if reader.is_alive():
        stopped = f"no exit within {timeout:.0f} s"
    elif len(output) > len(shown) + OVERRUN:
        stopped = f"standard output goes on past the expected {len(shown)} bytes (stopped reading at {len(output)})"
    else:
        try:
            status = process.wait(max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            stopped = f"no exit within {timeout:.0f} s"
    if stopped:
        process.kill()
        process.wait()
    for thread in threads + [reader]:
        thread.join(5)

    problems = [stopped] if stopped else []
    if output != shown:
        problems.append("standard output differs:\n" + difference(shown, bytes(output)))
    if errors != expected_errors:
        problems.append("standard error:\n" + errors.decode("cp949", errors="backslashreplace")
                        + (f"\nexpected:\n{expected_errors.decode('cp949')}" if expected_errors else ""))
    if not stopped and status != case.status:
        problems.append(f"exit status {status}, expected {case.status}")
    return "\n".join(problems)


def main() -> int:
    parser = arguments(__doc__.splitlines()[0])
    parser.add_argument("--table", default="cases", help="module that holds CASES")
    parser.add_argument("--memory-limit", type=int, default=0, help="MiB of address space per run")
    args = parser.parse_args()
    command, cases = prepare(args, importlib.import_module(args.table).CASES)
    return run_all(cases, lambda case: run_case(command, case, args.windows, args.timeout, args.memory_limit))

if __name__ == "__main__":
    sys.exit(main())
