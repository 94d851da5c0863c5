#!/usr/bin/env python3
"""Every failure point of a session failed in turn, each with its outcome.

    failure_points.py PROGRAM --shim fault_shim.so [--only SESSION,SESSION]
                      [--timeout SECONDS] [--jobs N]

The program runs under tests/fault_shim.c (LD_PRELOAD), which counts its
reads of standard input, writes of standard output, polls and allocations,
and fails the one call it is told to. For each session a first run counts
the calls (and must give the whole transcript); then every read and every
write is failed in turn in each way below, and every allocation (a spread
of them in the long session), one run each. Among the allocations counted
must be a chunk of the records' rooms (1 MiB or more), or the shim does not
reach the pool's growth:

- retried: EINTR; EAGAIN with the poll after it ready; EAGAIN with that poll
  interrupted. The whole transcript, status 0, nothing on standard error.
- reported: EIO; EPERM (numbered below EINTR); ENOSPC and a write that
  takes nothing (writes); EAGAIN with the poll after it failing. Status 1, one line on standard error naming
  what failed and why, and on standard output exactly the bytes of the
  writes that came before the failed call.
- an allocation that fails: status 1, the line for memory, and on standard
  output a start of the transcript, at least what was written before it.
- an allocation that fails, and then the write that flushes what was printed
  before it (EIO): status 1, the line for the write that failed, and on
  standard output exactly what the earlier writes wrote. Where that
  allocation failing alone flushed nothing, there is no write to fail and it
  ends as above; some allocations of every session must have left bytes to
  flush.

No run may hang, die by a signal, or leave a call it was to fail unmade.
Standard input is a socket of packets, one line or piece of a line each,
which a read returns one at a time as a terminal returns typed lines: the
number of reads is the same in every run. Standard output is a file.
"""

import concurrent.futures
import errno
import os
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import row  # noqa: E402
from table import arguments  # noqa: E402
from transcript import (MENU, OUT_OF_MEMORY, READ_FAILED, WRITE_FAILED, added, cp949,  # noqa: E402
                        listed, removed)

# ---- Sessions ----------------------------------------------------------------


@dataclass
class Session:
    name: str
    packets: list            # standard input, one read each
    shown: bytes             # the whole transcript
    allocations_tried: int   # how many of its allocations to fail, spread evenly; 0: all


LONG_NAME = "김수한무거북이와두루미"   # 22 bytes
# The records' rooms come in chunks of 2 MiB (src/pooled_list.h), and every
# session adds a record; on Linux a chunk is one large page whole, elsewhere
# the rooms that fit in one. Nothing else the program allocates comes near.
ROOMS_BYTES = 1024 * 1024


def short_session() -> Session:
    """Two adds, a list, a removal that finds and one that does not, a list,
    and the end of input at the menu. The second name is too long to be kept
    inside its record, so it takes an allocation of its own."""
    typed = ["1 1 A B 2 3\n", f"1 2 CC {LONG_NAME} 4 5\n", "2\n", "3 1\n", "3 9\n", "2\n"]
    b, dd = row("B", 1, "A", 2, 3), row(LONG_NAME, 2, "CC", 4, 5)
    shown = (MENU + added("B", 1, "A", 2, 3) + MENU + added(LONG_NAME, 2, "CC", 4, 5)
             + MENU + listed(b, dd) + MENU + removed(found=True) + MENU + removed(found=False)
             + MENU + listed(dd) + MENU)
    return Session("short", [cp949(line) for line in typed], shown, 0)


def long_session(adds: int = 16, lists: int = 400) -> Session:
    """Adds one a line, some typed in pieces of 3 bytes that cut words and
    Hangul characters across reads; one line of lists that prints more than
    the output buffer holds; removals one a line; the end of input."""
    packets, shown, records = [], MENU, []
    for i in range(adds):
        record = (f"N{i}", i, "영업" if i % 2 else "A", i % 30, i % 9)
        line = cp949(f"1 {i} {record[2]} {record[0]} {record[3]} {record[4]}\n")
        packets += [line[at:at + 3] for at in range(0, len(line), 3)] if i % 8 == 3 else [line]
        records.append(record)
        shown += added(*record) + MENU
    packets.append(b"2\n" * lists)
    shown += (listed(*(row(*r) for r in records)) + MENU) * lists
    for i in range(0, adds, 2):
        packets.append(cp949(f"3 {i}\n"))
        shown += removed(found=True) + MENU
    packets.append(b"2\n")
    shown += listed(*(row(*r) for r in records if r[1] % 2)) + MENU
    return Session("long", packets, shown, 40)


SESSIONS = [short_session(), long_session()]


# ---- Outcomes ----------------------------------------------------------------

@dataclass
class Outcome:
    name: str
    faults: str               # FAULT_SHIM_FAULTS, {call} for the call failed
    retried: bool             # the program must carry on as if nothing failed
    reason: Optional[int]     # errno the message must end with; None: any


def outcomes(kind: str) -> list:
    """How each read or write is failed."""
    call = kind + "@{call}"
    found = [
        Outcome("EINTR", call + "=EINTR", True, None),
        Outcome("EAGAIN, poll ready", call + "=EAGAIN", True, None),
        Outcome("EAGAIN, poll interrupted", call + "=EAGAIN,poll@next=EINTR", True, None),
        Outcome("EIO", call + "=EIO", False, errno.EIO),
        # A reason numbered below EINTR is a failure too, never repeated.
        Outcome("EPERM", call + "=EPERM", False, errno.EPERM),
        Outcome("EAGAIN, poll fails", call + "=EAGAIN,poll@next=ENOMEM", False, errno.ENOMEM),
    ]
    if kind == "write":
        found += [Outcome("ENOSPC", call + "=ENOSPC", False, errno.ENOSPC),
                  # A write that takes nothing gives no errno: the program's reason is EIO.
                  Outcome("takes nothing", call + "=0", False, errno.EIO)]
    return found


ALLOCATION_FAILS = Outcome("NULL", "alloc@{call}=NULL", False, errno.ENOMEM)
# Memory runs out, and the flush of what was printed before it fails too:
# that failure is the one reported. An allocation made while nothing waits to
# be printed leaves nothing to flush, and ends as ALLOCATION_FAILS does.
FLUSH_FAILS_TOO = Outcome("NULL, then the flush fails", "alloc@{call}=NULL,write@next=EIO", False, errno.EIO)
WHAT_FAILED = {"read": READ_FAILED, "write": WRITE_FAILED, "alloc": OUT_OF_MEMORY}


# ---- Running the program under the shim ----------------------------------------

@dataclass
class Run:
    status: Optional[int]     # None: no exit in time; negative: killed by that signal
    shown: bytes
    errors: bytes
    calls: list               # the shim's log: (kind, number, result, struck)


class Program:
    def __init__(self, command: list, shim: str, timeout: float, folder: str):
        self.command = command
        self.timeout = timeout
        self.folder = folder
        self.environment = dict(os.environ)
        self.environment["LD_PRELOAD"] = " ".join(filter(None, [shim, os.environ.get("LD_PRELOAD")]))
        # AddressSanitizer wants its runtime first; the shim passes every call
        # on to the sanitizer's own functions, so it may go before it.
        asan = os.environ.get("ASAN_OPTIONS", "")
        self.environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"

    def run(self, session: Session, faults: str, tag: str) -> Run:
        """One run of the session with `faults` (FAULT_SHIM_FAULTS); `tag`
        names its log."""
        log = os.path.join(self.folder, tag + ".log")
        environment = dict(self.environment, FAULT_SHIM_FAULTS=faults, FAULT_SHIM_LOG=log)
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        with ours, theirs, tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
            # The whole session waits in the socket before the program starts.
            ours.setblocking(False)
            for packet in session.packets:
                if ours.send(packet) != len(packet):
                    raise RuntimeError(f"{session.name}: a packet did not go whole")
            ours.shutdown(socket.SHUT_WR)
            try:
                status = subprocess.run(self.command, stdin=theirs, stdout=output, stderr=errors,
                                        env=environment, timeout=self.timeout).returncode
            except subprocess.TimeoutExpired:
                status = None
            output.seek(0)
            errors.seek(0)
            run = Run(status, output.read(), errors.read(), read_log(log))
        return run


def read_log(path: str) -> list:
    """The shim's log, gone once read; empty if the shim never wrote one."""
    calls = []
    if not os.path.exists(path):
        return calls
    with open(path) as log:
        for line in log:
            kind, number, result, *struck = line.split()
            calls.append((kind, int(number), int(result), bool(struck)))
    os.unlink(path)
    return calls


@dataclass
class Count:
    """What the counting run saw: the calls of each kind, and for each the
    bytes written to standard output before it."""
    calls: dict               # kind: number of calls
    written_before: dict      # (kind, number): bytes

    @staticmethod
    def of(calls: list) -> "Count":
        count, written_before, written = {}, {}, 0
        for kind, number, result, _ in calls:
            count[kind] = number
            written_before[kind, number] = written
            if kind == "write" and result > 0:
                written += result
        return Count(count, written_before)


# ---- Checking a run ------------------------------------------------------------

def problems_of(run: Run, session: Session, outcome: Outcome, kind: str, before: int) -> list:
    """What is wrong with a run whose call `kind` failed with `outcome`,
    `before` bytes having been written before that call."""
    problems = []
    if run.status is None:
        return ["no exit in time (killed)"]
    if run.status < 0:
        problems.append(f"killed by signal {-run.status}")
    wanted = outcome.faults.count("@")
    struck = sum(1 for call in run.calls if call[3])
    if struck != wanted:
        problems.append(f"{struck} of the {wanted} calls to fail were made")
    if outcome.retried:
        if run.status != 0:
            problems.append(f"exit status {run.status}, expected 0")
        if run.shown != session.shown:
            problems.append(f"standard output is {describe(run.shown, session.shown)}, expected the whole transcript")
        if run.errors:
            problems.append(f"standard error should be empty, is {shown_as_text(run.errors)}")
        return problems

    if run.status != 1:
        problems.append(f"exit status {run.status}, expected 1")
    start = f"employees: {WHAT_FAILED[kind]}: ".encode("cp949")
    reason = os.strerror(outcome.reason).encode() if outcome.reason else b""
    lines = run.errors.splitlines(keepends=True)
    if len(lines) != 1 or not run.errors.startswith(start + reason) or not run.errors.endswith(b"\n"):
        problems.append(f"standard error should be one line starting {shown_as_text(start + reason)}, "
                        f"is {shown_as_text(run.errors)}")
    if kind == "alloc":
        # What was printed since the last write is written as the program stops.
        if not (session.shown.startswith(run.shown) and len(run.shown) >= before):
            problems.append(f"standard output is {describe(run.shown, session.shown)}, expected a start of the "
                            f"transcript of at least the {before} bytes written before")
    elif run.shown != session.shown[:before]:
        problems.append(f"standard output is {describe(run.shown, session.shown)}, expected the {before} bytes "
                        f"written before")
    return problems


def shown_as_text(data: bytes) -> str:
    """The program's CP949 text, readable (the start of it)."""
    return repr(data[:2000].decode("cp949", errors="backslashreplace"))


def describe(shown: bytes, transcript: bytes) -> str:
    """How far `shown` follows the transcript."""
    same = next((i for i, (a, b) in enumerate(zip(shown, transcript)) if a != b), min(len(shown), len(transcript)))
    if same == len(shown):
        return f"the transcript's first {len(shown)} bytes (of {len(transcript)})"
    return f"{len(shown)} bytes that leave the transcript at byte {same}: {shown[same:same + 60]!r}"


# ---- The table -------------------------------------------------------------------

def failure_points(session: Session, count: Count) -> list:
    """(kind, call number, outcome) for every failure point of the session."""
    points = []
    for kind in ("read", "write"):
        for outcome in outcomes(kind):
            points += [(kind, number, outcome) for number in range(1, count.calls.get(kind, 0) + 1)]
    allocations = count.calls.get("alloc", 0)
    tried = range(1, allocations + 1)
    if session.allocations_tried and allocations > session.allocations_tried:
        # Evenly spread, the first and the last among them.
        step = (allocations - 1) / (session.allocations_tried - 1)
        tried = sorted({1 + round(i * step) for i in range(session.allocations_tried)})
    points += [("alloc", number, outcome) for outcome in (ALLOCATION_FAILS, FLUSH_FAILS_TOO) for number in tried]
    return points


def run_session(program: Program, session: Session, pool) -> int:
    """Counts the session's calls, fails each in turn; prints a line per kind
    and outcome. Returns the number of failed cases."""
    started = time.monotonic()
    counting = program.run(session, "", session.name)
    problems = []
    if counting.status != 0 or counting.shown != session.shown or counting.errors:
        problems.append(f"exit status {counting.status}, standard output "
                        f"{describe(counting.shown, session.shown)}, standard error {shown_as_text(counting.errors)}")
    count = Count.of(counting.calls)
    for kind in ("read", "write", "alloc"):
        if not count.calls.get(kind):
            problems.append(f"no {kind} calls counted: is the shim loaded?")
    largest = max((result for kind, _, result, _ in counting.calls if kind == "alloc"), default=0)
    if largest < ROOMS_BYTES:
        problems.append(f"no allocation of {ROOMS_BYTES} bytes or more among the failure points (the largest: "
                        f"{largest}): the records' rooms, which come in chunks of 2 MiB, are out of the shim's reach")
    if problems:
        print(f"FAIL {session.name}: the counting run, without faults\n  " + "\n  ".join(problems))
        return 1

    points = failure_points(session, count)
    jobs = [pool.submit(program.run, session, outcome.faults.format(call=number), f"{session.name}-{index}")
            for index, (kind, number, outcome) in enumerate(points)]
    runs = [job.result() for job in jobs]
    # What each allocation that failed alone flushed: the bytes printed after
    # the last write, which the same allocation failing with the flush must
    # not get out.
    flushed = {number: len(run.shown) - count.written_before[kind, number]
               for (kind, number, outcome), run in zip(points, runs) if outcome is ALLOCATION_FAILS}
    failed = 0
    flushes_failed = 0
    groups = {}   # (kind, outcome): [cases, of them failed]
    for (kind, number, outcome), run in zip(points, runs):
        group = groups.setdefault((kind, outcome.name), [0, 0])
        group[0] += 1
        before = count.written_before[kind, number]
        if outcome is FLUSH_FAILS_TOO and flushed[number] > 0:
            flushes_failed += 1
            found = problems_of(run, session, outcome, "write", before)
        elif outcome is FLUSH_FAILS_TOO:
            found = problems_of(run, session, ALLOCATION_FAILS, kind, before)
        else:
            found = problems_of(run, session, outcome, kind, before)
        if found:
            group[1] += 1
            failed += 1
            print(f"FAIL {session.name}: {kind} {number} of {count.calls[kind]}: {outcome.name}\n  "
                  + "\n  ".join(found), flush=True)
    if count.calls.get("alloc") and not flushes_failed:
        failed += 1
        print(f"FAIL {session.name}: no allocation that failed left printed bytes to flush, so no flush "
              f"after running out of memory was failed", flush=True)
    for (kind, name), (cases, bad) in groups.items():
        which = f"each of {cases}" if cases == count.calls[kind] else f"{cases} of {count.calls[kind]}"
        print(f"{'FAIL' if bad else 'ok  '} {session.name}: {kind}, {name}: {which} calls failed in turn"
              + (f", {bad} of them wrongly" if bad else ""))
    print(f"     {session.name}: {len(points)} failure points ({', '.join(f'{n} {k}' for k, n in count.calls.items())}"
          f" calls; {flushes_failed} allocations left bytes to flush), {failed} failed, "
          f"{time.monotonic() - started:.1f} s", flush=True)
    return failed


def main() -> int:
    parser = arguments(__doc__.splitlines()[0])
    parser.add_argument("--shim", required=True, help="the fault-injecting library")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="runs at once")
    parser.set_defaults(timeout=20.0)
    args = parser.parse_args()
    if args.runner or args.windows:
        parser.error("the shim is loaded by the Linux dynamic loader: no --runner, no --windows")
    sessions = [s for s in SESSIONS if not args.only or s.name in args.only.split(",")]
    command = [str(Path(args.program).resolve())]
    failed = 0
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        program = Program(command, str(Path(args.shim).resolve()), args.timeout, folder)
        for session in sessions:
            failed += run_session(program, session, pool)
    print("all failure points ended as they should" if not failed else f"{failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
