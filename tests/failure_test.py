#!/usr/bin/env python3
"""Failures of the standard streams and of memory, each with its defined outcome.

    failure_test.py PROGRAM [--runner "wine"] [--windows] [--only NAME,NAME]
                            [--no-memory-limits] [--locale LOCALE]

Each case sets up standard input and output as the failure needs (/dev/full,
a closed descriptor, a file sealed against writing, a directory, a reset socket, non-blocking pipes, a pipe
whose reader leaves, a file size limit, an address-space limit), runs a
session and checks the exit status, that standard error holds exactly one
line naming the program, what failed and the system's reason (or nothing),
and that standard output holds exactly what it should: the normal transcript,
or the start of it that was printed before the failure. --no-memory-limits
leaves out the address-space cases (the sanitizers reserve too much address
space for them).

The reason on POSIX is the C library's, in English. On Windows it is the
system's, in the language of the Windows, converted to code page 949; under
Wine that language comes from the locale. --locale runs the program in
LOCALE and, on Windows, checks the reason against the system's words in that
language as code page 949 gives them. German (de_DE.UTF-8) tells: its
umlauts have no code in 949, which takes the letter without its dots, while
the German Windows' own code page 1252 has them. Exits 77 (skipped) when
LOCALE is missing.
"""

import errno
import fcntl
import os
import resource
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
from dataclasses import dataclass, replace
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from table import OVERRUN, arguments, locale_exists, prepare, run_all  # noqa: E402
from transcript import (ADD_PROMPTS, MENU, MENU_WAITING, OUT_OF_MEMORY, PASS_END, READ_FAILED,  # noqa: E402
                        WRITE_FAILED, added, cp949, listed, removed, trace)

MIB = 1024 * 1024
MEASURED = -1

# The Windows error codes of the failures Wine stages, and the system's words
# for each in the languages the tests run in.
ERROR_INVALID_FUNCTION = 1
ERROR_INVALID_HANDLE = 6
ERROR_DISK_FULL = 112
ERROR_PIPE_NOT_CONNECTED = 233
WINDOWS_WORDS = {
    "C.UTF-8": {ERROR_INVALID_FUNCTION: "Invalid function.", ERROR_INVALID_HANDLE: "Invalid handle.",
                ERROR_DISK_FULL: "Disk full.", ERROR_PIPE_NOT_CONNECTED: "Pipe not connected."},
    "de_DE.UTF-8": {ERROR_INVALID_FUNCTION: "Ungültige Funktion.", ERROR_INVALID_HANDLE: "Ungültiges Handle.",
                    ERROR_DISK_FULL: "Datenträger voll.", ERROR_PIPE_NOT_CONNECTED: "Pipe nicht verbunden."},
}


@dataclass
class Failure:
    name: str
    typed: bytes               # standard input, whole
    shown: bytes               # standard output: exactly this, or with `cut` a start of it
    status: int                # exit status; negative: killed by that signal
    message: str = ""          # after the program's name; empty: nothing on standard error
    reason: int = 0            # errno whose text ends the message (checked on POSIX)
    windows_error: int = 0     # the Windows error under Wine, whose words end it (with --locale)
    stdin: str = "pipe"        # pipe, nonblocking, closed, directory, socket-reset
    stdout: str = "pipe"       # pipe, nonblocking, closed, full, file-limit, reader-leaves, sealed
    ignore_sigpipe: bool = False
    memory_mib: int = 0        # address-space limit; MEASURED: see least_memory_to_read
    file_limit: int = 0        # bytes the output file may grow to (stdout "file-limit"),
                               # where standard output must end
    cut: bool = False          # standard output may end anywhere in `shown`
    platform: str = "any"      # or "posix"
    arguments: tuple = ()      # the command line after the program's name


# ---- Sessions ------------------------------------------------------------------

SMALL = cp949("1 1 A B 2 3\n2\n5\n")
SMALL_SHOWN = MENU + added("B", 1, "A", 2, 3) + MENU + listed("B  1  A  2  3") + MENU


def big_session(adds: int, lists: int) -> tuple:
    """Many adds and lists: far more output than a pipe holds."""
    rows = [f"N{i}{i:>3}  A  3 40" for i in range(adds)]
    typed = "".join(f"1 {i} A N{i} 3 40\n" for i in range(adds)) + "2\n" * lists + "5\n"
    shown = b"".join(MENU + added(f"N{i}", i, "A", 3, 40) for i in range(adds))
    shown += (MENU + listed(*rows)) * lists + MENU
    return cp949(typed), shown


BIG, BIG_SHOWN = big_session(2000, 20)   # 38 KB in, 1.6 MB out

LONG_NAME = b"N" * (64 * MIB)
# Read whole, then too large to copy: the text grows by doubling, so while it
# is read it needs at most half its final room and that room, and its copy
# the room and 29 MiB more. The room differs with the C++ library (libstdc++
# grows a text to 30 MiB from 15, libc++ to 46 from 23), so the limit is the
# least under which the department is read whole, found by trying.
LONG_DEPARTMENT = b"D" * (29 * MIB)
LONG_NUMBER = b"7" * (50 * 1000 * 1000)


CASES = [
    # ---- Standard output fails ---------------------------------------------
    Failure("output_to_a_full_device_fails", SMALL, b"", 1, WRITE_FAILED, errno.ENOSPC,
            ERROR_DISK_FULL, stdout="full"),
    # A disk that fills: the output ends at the limit (not a multiple of the
    # buffer), mid-run, or in the last flush at exit. Wine tells a Windows
    # program of a file grown past the limit as an invalid handle.
    Failure("output_cut_by_a_file_size_limit_mid_run_fails",
            BIG, BIG_SHOWN, 1, WRITE_FAILED, errno.EFBIG, ERROR_INVALID_HANDLE,
            stdout="file-limit", file_limit=100_000),
    Failure("output_cut_by_a_file_size_limit_in_the_last_flush_fails",
            SMALL, SMALL_SHOWN, 1, WRITE_FAILED, errno.EFBIG, ERROR_INVALID_HANDLE,
            stdout="file-limit", file_limit=len(MENU) + 10),
    Failure("closed_output_fails", SMALL, b"", 1, WRITE_FAILED, errno.EBADF, ERROR_INVALID_HANDLE,
            stdout="closed"),
    # What --help and --version print is output like any other.
    Failure("version_to_a_full_device_fails", SMALL, b"", 1, WRITE_FAILED, errno.ENOSPC,
            ERROR_DISK_FULL, stdout="full", arguments=("--version",)),
    # A file sealed against writing refuses with EPERM, whose number is below
    # EINTR's: a failure like any other, not a call to make again.
    Failure("output_to_a_sealed_file_fails_at_once", SMALL, b"", 1, WRITE_FAILED, errno.EPERM,
            stdout="sealed", platform="posix"),
    Failure("output_pipe_without_reader_fails_when_sigpipe_is_ignored",
            BIG, BIG_SHOWN, 1, WRITE_FAILED, errno.EPIPE, ERROR_PIPE_NOT_CONNECTED,
            stdout="reader-leaves", ignore_sigpipe=True, cut=True),
    Failure("output_pipe_without_reader_kills_with_sigpipe", BIG, BIG_SHOWN, -signal.SIGPIPE,
            stdout="reader-leaves", cut=True, platform="posix"),
    Failure("nonblocking_output_pipe_is_waited_for_and_gets_every_byte", BIG, BIG_SHOWN, 0,
            stdout="nonblocking"),

    # ---- Standard input fails ----------------------------------------------
    Failure("directory_as_input_fails", SMALL, MENU_WAITING, 1, READ_FAILED, errno.EISDIR,
            ERROR_INVALID_FUNCTION, stdin="directory"),
    Failure("closed_input_fails", SMALL, MENU_WAITING, 1, READ_FAILED, errno.EBADF,
            ERROR_INVALID_FUNCTION, stdin="closed"),
    Failure("input_socket_reset_inside_add_fails", cp949("1 1 A "),
            MENU + cp949("주민번호 부서     이름     "), 1, READ_FAILED, errno.ECONNRESET,
            stdin="socket-reset", platform="posix"),
    Failure("nonblocking_input_pipe_is_waited_for_and_read_whole", BIG, BIG_SHOWN, 0,
            stdin="nonblocking"),

    # ---- Memory ------------------------------------------------------------
    Failure("memory_running_out_for_a_long_name_fails_without_cutting_it",
            cp949("1 1 A ", LONG_NAME, " 2 3\n2\n5\n"),
            MENU + cp949("주민번호 부서     이름     "), 1, OUT_OF_MEMORY, errno.ENOMEM,
            memory_mib=40, platform="posix"),
    # The trace lines printed before the copy are still buffered then.
    Failure("memory_running_out_creating_a_record_fails_after_printing_what_came_before",
            cp949("1 1 ", LONG_DEPARTMENT, " B 2 3\n5\n"),
            MENU + ADD_PROMPTS + b"".join(trace("B", 1, LONG_DEPARTMENT, 2, 3).splitlines(True)[:5]),
            1, OUT_OF_MEMORY, errno.ENOMEM, memory_mib=MEASURED, platform="posix"),
    Failure("long_number_and_choice_words_take_little_memory",
            cp949("1 ", LONG_NUMBER, " A B -", LONG_NUMBER, " 3\n", b"x" * (20 * 1000 * 1000),
                  "\n3 ", LONG_NUMBER, "\n5\n"),
            MENU + added("B", 2147483647, "A", -2147483648, 3) + MENU + PASS_END
            + MENU + removed(found=True) + MENU,
            0, memory_mib=16, platform="posix"),
]


# ---- Running a case ------------------------------------------------------------

class Run:
    """One run of one case: the descriptors it needs, and what came back."""

    def __init__(self, case: Failure, command: list, windows: bool):
        self.case = case
        self.typed = case.typed
        if windows:
            self.typed = self.typed.replace(b"\n", b"\r\n")
        self.child_fds = {}     # descriptor in the child: descriptor here
        self.keep = []          # our ends, closed at the end
        self.close_in_child = []
        self.output_file = None
        self.command = command

    def set_up_input(self):
        kind = self.case.stdin
        if kind in ("pipe", "nonblocking"):
            read_end, self.write_end = os.pipe()
            if kind == "nonblocking":
                os.set_blocking(read_end, False)
            self.child_fds[0] = read_end
        elif kind == "directory":
            self.child_fds[0] = os.open("/", os.O_RDONLY)
        elif kind == "closed":
            self.close_in_child.append(0)
        elif kind == "socket-reset":
            with socket.create_server(("127.0.0.1", 0)) as server:
                self.peer = socket.create_connection(server.getsockname())
                accepted, _ = server.accept()
            self.child_fds[0] = accepted.detach()

    def set_up_output(self):
        kind = self.case.stdout
        self.read_end = None
        if kind in ("pipe", "nonblocking", "reader-leaves"):
            self.read_end, write_end = os.pipe()
            if kind == "nonblocking":
                os.set_blocking(write_end, False)
            self.child_fds[1] = write_end
        elif kind == "full":
            self.child_fds[1] = os.open("/dev/full", os.O_WRONLY)
        elif kind == "file-limit":
            self.output_file = tempfile.TemporaryFile()
            self.child_fds[1] = os.dup(self.output_file.fileno())
        elif kind == "closed":
            self.close_in_child.append(1)
        elif kind == "sealed":
            sealed = os.memfd_create("sealed-output", os.MFD_ALLOW_SEALING)
            fcntl.fcntl(sealed, fcntl.F_ADD_SEALS, fcntl.F_SEAL_WRITE)
            self.output_file = open(sealed, "rb")
            self.child_fds[1] = os.dup(sealed)

    def in_child(self):
        """Runs in the child before the program starts."""
        for descriptor in self.close_in_child:
            os.close(descriptor)
        if self.case.ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        if self.case.stdout == "file-limit":
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)   # a failing write, not a killed program
            limit = self.case.file_limit
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if self.case.memory_mib:
            size = self.case.memory_mib * MIB
            resource.setrlimit(resource.RLIMIT_AS, (size, size))

    def start(self):
        self.set_up_input()
        self.set_up_output()
        streams = {0: subprocess.DEVNULL, 1: subprocess.DEVNULL}
        streams.update(self.child_fds)
        for descriptor in self.close_in_child:
            streams[descriptor] = None   # inherited, then closed in the child
        self.process = subprocess.Popen(self.command + list(self.case.arguments), stdin=streams[0],
                                        stdout=streams[1], stderr=subprocess.PIPE, preexec_fn=self.in_child)
        for descriptor in self.child_fds.values():
            os.close(descriptor)

    def feed(self):
        """Types the session: at once, or in pieces with pauses for a non-blocking pipe."""
        kind = self.case.stdin
        try:
            if kind == "socket-reset":
                self.peer.sendall(self.typed)
            elif kind == "nonblocking":
                piece = max(1, len(self.typed) // 20)
                for start in range(0, len(self.typed), piece):
                    os.write(self.write_end, self.typed[start:start + piece])
                    time.sleep(0.02)
            elif kind == "pipe":
                view = memoryview(self.typed)
                while view:
                    view = view[os.write(self.write_end, view):]
        except OSError:
            pass   # the program has stopped reading
        finally:
            if kind in ("pipe", "nonblocking"):
                os.close(self.write_end)

    def collect(self, deadline: float) -> bytes:
        """Reads standard output as the case says: all, slowly, or only the start."""
        kind = self.case.stdout
        if self.read_end is None:
            return b""
        if kind == "nonblocking":
            time.sleep(0.3)   # let the program fill the pipe first
        leave_after = len(MENU) * 3 if kind == "reader-leaves" else None
        reset_after = self.case.shown if self.case.stdin == "socket-reset" else None
        # Well past anything the case can show (CR LF makes it longer): a
        # program still printing there would print forever.
        enough = 2 * len(self.case.shown) + OVERRUN
        seen = bytearray()
        while time.monotonic() < deadline and len(seen) <= enough:
            if leave_after is not None and len(seen) >= leave_after:
                break
            if reset_after is not None and bytes(seen) == reset_after:
                # The program has read what was sent and waits for more.
                self.peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.peer.close()
                reset_after = None
            if not select.select([self.read_end], [], [], 0.2)[0]:
                continue
            chunk = os.read(self.read_end, 65536)
            if not chunk:
                break
            seen += chunk
        os.close(self.read_end)
        return bytes(seen)

    def finish(self, timeout: float) -> tuple:
        deadline = time.monotonic() + timeout
        feeder = threading.Thread(target=self.feed, daemon=True)
        feeder.start()
        shown = self.collect(deadline)
        try:
            status = self.process.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = None
        errors = self.process.stderr.read()
        self.process.stderr.close()
        if self.output_file is not None:
            self.output_file.seek(0)
            shown = self.output_file.read()
            self.output_file.close()
        return status, shown, errors


def least_memory_to_read(case: Failure, command: list, windows: bool, timeout: float) -> int:
    """The least address-space limit, in MiB, under which the program gets
    past the five prompts of an add: what it was typed for them is read."""
    def read_whole(mib: int) -> bool:
        run = Run(replace(case, memory_mib=mib), command, windows)
        run.start()
        return run.finish(timeout)[1].startswith(MENU + ADD_PROMPTS)

    low, high = 8, 512   # not read whole under `low`; read whole under `high`
    if not read_whole(high):
        return high
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (low, middle) if read_whole(middle) else (middle, high)
    return high


def in_code_page_949(words: str) -> bytes:
    """The words as Windows converts them to code page 949 when it may take
    the best fit (WideCharToMultiByte without WC_NO_BEST_FIT_CHARS): a
    letter 949 has no code for becomes the letter without its accent."""
    converted = b""
    for character in words:
        try:
            converted += character.encode("cp949")
        except UnicodeEncodeError:
            converted += unicodedata.normalize("NFD", character)[0].encode("cp949", errors="replace")
    return converted


def expected_reason(case: Failure, windows: bool, locale: str) -> bytes:
    """The bytes the reason must be, or None where it goes unchecked: on
    Windows, without a locale whose words are known."""
    if not windows:
        return os.strerror(case.reason).encode()
    words = WINDOWS_WORDS.get(locale, {})
    return in_code_page_949(words[case.windows_error]) if words else None


def check(case: Failure, command: list, windows: bool, locale: str, timeout: float) -> str:
    """Returns what went wrong, or an empty string."""
    if case.memory_mib == MEASURED:
        case = replace(case, memory_mib=least_memory_to_read(case, command, windows, timeout))
    run = Run(case, command, windows)
    run.start()
    status, shown, errors = run.finish(timeout)
    expected = case.shown
    line_end = b"\r\n" if windows else b"\n"
    if windows:
        expected = expected.replace(b"\n", b"\r\n")
    if case.file_limit:
        expected = expected[:case.file_limit]

    problems = []
    if status is None:
        problems.append(f"no exit within {timeout:.0f} s")
    elif status != case.status:
        problems.append(f"exit status {status}, expected {case.status}")
    if shown != expected and not (case.cut and expected.startswith(shown)):
        where = next((i for i, (a, b) in enumerate(zip(shown, expected)) if a != b), min(len(shown), len(expected)))
        problems.append(f"standard output is not {'the start of ' if case.cut else ''}the expected bytes: "
                        f"{len(shown)} bytes, expected {len(expected)}, first difference at byte {where}: "
                        f"{shown[where:where + 60]!r} instead of {expected[where:where + 60]!r}")
    if case.message:
        start = f"employees: {case.message}: ".encode("cp949")
        reason = expected_reason(case, windows, locale)
        if reason is None:
            if not (errors.startswith(start) and errors.endswith(line_end) and errors.count(b"\n") == 1):
                problems.append(f"standard error should be one line starting {start!r}, is {errors[:2000]!r}")
        elif windows and errors != start + reason + line_end:
            problems.append(f"standard error should be {start + reason + line_end!r}, is {errors[:2000]!r}")
        elif not (errors.startswith(start + reason) and errors.endswith(line_end) and errors.count(b"\n") == 1):
            problems.append(f"standard error should be one line starting {start + reason!r}, is {errors[:2000]!r}")
    elif errors:
        problems.append(f"standard error should be empty, is {errors[:2000]!r}")
    if problems and case.memory_mib:
        problems.append(f"(under an address-space limit of {case.memory_mib} MiB)")
    return "\n  ".join(problems)


def main() -> int:
    parser = arguments(__doc__.splitlines()[0])
    parser.add_argument("--no-memory-limits", action="store_true", help="leave out the address-space cases")
    parser.add_argument("--locale", default="", choices=["", *WINDOWS_WORDS],
                        help="run the program in this locale, and on Windows check the system's words in its language")
    args = parser.parse_args()
    program, cases = prepare(args, CASES)
    if args.no_memory_limits:
        cases = [c for c in cases if not c.memory_mib]
    if args.locale:
        if not locale_exists(args.locale):
            language, charset = args.locale.split(".")
            print(f"skipped: the locale {args.locale} is missing, and Wine takes the language of its"
                  f" messages from it (localedef -i {language} -f {charset} {args.locale})")
            return 77
        # LC_ALL too: the user's LC_ALL or LC_MESSAGES would win over LANG.
        os.environ.update(LANG=args.locale, LC_ALL=args.locale)

    return run_all(cases, lambda case: check(case, program, args.windows, args.locale, args.timeout))

if __name__ == "__main__":
    sys.exit(main())
