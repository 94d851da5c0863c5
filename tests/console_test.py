#!/usr/bin/env python3
"""Drives the program as a person would: each answer only once its prompt shows.

    console_test.py PROGRAM --via pty|pipe [--runner "wine"] [--windows] [--utf8]
                            [--step-seconds S] [--start-seconds S]

--via pty: standard input and output are a terminal (canonical mode, so a
line reaches the program when Enter is pressed, and Ctrl-D ends the input).
--via pipe: they are pipes, as when another program drives this one.
The program runs in the locale ko_KR.EUC-KR, which says the terminal is
CP949: it gets the program's bytes (whether or not the system has that
locale).
--utf8: it runs in the locale C.UTF-8, where a terminal gets characters:
everything is typed and read on the terminal as UTF-8. TERM=dumb keeps the
program's line editor out: the terminal edits lines, as this test expects;
the editor's prompts are line_editor_tmux_test.py's.

After every answer the test waits, for a few seconds at most, until exactly
what the program should show before it waits again has arrived. A prompt
still held in the program's buffer never arrives, and the step fails with
what was seen and the program's standard error; the test never hangs.
--start-seconds is for the first step, which includes starting the program
(Wine takes a while).
"""

import argparse
import codecs
import os
import pty
import select
import shlex
import subprocess
import sys
import termios
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from transcript import (ADD_ASKS, MENU_WAITING, PASS_END, REMOVE_PROMPT, REMOVED, SEARCHED,  # noqa: E402
                        added, listed, trace)

# The person ends the input: Ctrl-D on a terminal (twice after a part-typed
# line, whose bytes the first one only sends), closing the pipe otherwise.
class EndOfInput:
    def __repr__(self):
        return "end of input"


END_OF_INPUT = EndOfInput()
AFTER_CHOICE = b"\n"
ID_PROMPT, DEPARTMENT_PROMPT, NAME_PROMPT, PAY_STEP_PROMPT, WORK_TIME_PROMPT = ADD_ASKS
ERRORS_SHOWN = 4000

# (what is typed, what must then show before the program waits again)
SESSION = [
    (b"", MENU_WAITING),
    ("1\n", AFTER_CHOICE + ID_PROMPT),
    ("123\n", DEPARTMENT_PROMPT),
    ("영업\n", NAME_PROMPT),
    ("홍길동\n", PAY_STEP_PROMPT),
    ("3\n", WORK_TIME_PROMPT),
    ("40\n", b"\n" + trace("홍길동", 123, "영업", 3, 40) + PASS_END + MENU_WAITING),
    # Answers typed ahead: all five prompts show without waiting.
    ("1 7 A Kim 1 8\n", AFTER_CHOICE + added("Kim", 7, "A", 1, 8) + MENU_WAITING),
    ("2\n", AFTER_CHOICE + listed("홍길동123영업  3 40", "Kim  7  A  1  8") + MENU_WAITING),
    ("3\n", AFTER_CHOICE + REMOVE_PROMPT),
    ("123\n", REMOVED + SEARCHED + PASS_END + MENU_WAITING),
    # A choice word cut short by the end of input gives an empty pass, and the
    # run ends at that end: on a terminal a program that read again would
    # wait for more typing.
    (["-", END_OF_INPUT], AFTER_CHOICE + PASS_END + MENU_WAITING + AFTER_CHOICE),
]


class Console:
    """The program's standard input and output, from the person's side."""

    def __init__(self, command, via, environment):
        if via == "pty":
            controller, terminal = pty.openpty()
            attributes = termios.tcgetattr(terminal)
            attributes[1] &= ~termios.OPOST   # show output bytes as written (no LF to CR LF)
            attributes[3] &= ~termios.ECHO    # show only what the program writes
            termios.tcsetattr(terminal, termios.TCSANOW, attributes)
            self.process = subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=subprocess.PIPE,
                                            env=environment)
            os.close(terminal)
            self.write_fd = self.read_fd = controller
            self.eof_byte = termios.tcgetattr(controller)[6][termios.VEOF]
        else:
            self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, env=environment)
            self.write_fd = self.process.stdin.fileno()
            self.read_fd = self.process.stdout.fileno()
            self.eof_byte = None
        self.via = via
        self.seen = b""
        self.line_open = False   # bytes typed since the last line end
        # Standard error is read all along, so that the program never waits
        # to write it and a report is there to show when a step fails.
        self.errors = bytearray()
        self.error_reader = threading.Thread(target=self._read_errors, daemon=True)
        self.error_reader.start()

    def _read_errors(self):
        while True:
            chunk = os.read(self.process.stderr.fileno(), 65536)
            if not chunk:
                return
            self.errors += chunk[:max(0, ERRORS_SHOWN - len(self.errors))]

    def type(self, data):
        if data is END_OF_INPUT:
            if self.eof_byte is None:
                self.process.stdin.close()
            else:
                os.write(self.write_fd, self.eof_byte * (2 if self.line_open else 1))
        elif data:
            os.write(self.write_fd, data)
            self.line_open = not data.endswith(b"\n")

    def wait_for(self, length, seconds):
        """Reads until `length` bytes in all have been seen, or time is up."""
        deadline = time.monotonic() + seconds
        while len(self.seen) < length:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.read_fd], [], [], left)[0]:
                return
            try:
                chunk = os.read(self.read_fd, 65536)
            except OSError:   # a terminal whose program has ended
                chunk = b""
            if not chunk:
                return
            self.seen += chunk

    def finish(self, seconds):
        """Waits for the end and returns (exit status, anything shown after,
        standard error)."""
        before = len(self.seen)
        try:
            status = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = "none: still running"
        self.wait_for(len(self.seen) + 1, 0.5)
        self.error_reader.join(5)
        if self.via == "pty":
            os.close(self.read_fd)
        return status, self.seen[before:], bytes(self.errors)

    def stop(self):
        """Ends the program at once; returns its standard error."""
        self.process.kill()
        self.process.wait()
        self.error_reader.join(5)
        return bytes(self.errors)


def shown_as_text(data: bytes, encoding: str) -> str:
    return repr(data.decode(encoding, errors="backslashreplace")[-150:])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--via", choices=["pty", "pipe"], required=True)
    parser.add_argument("--runner", default="", help="command to run the program under")
    parser.add_argument("--windows", action="store_true", help="a Windows program: CR LF line ends")
    parser.add_argument("--utf8", action="store_true", help="run in the locale C.UTF-8, not ko_KR.EUC-KR")
    parser.add_argument("--step-seconds", type=float, default=10.0)
    parser.add_argument("--start-seconds", type=float, default=10.0)
    args = parser.parse_args()

    command = shlex.split(args.runner) + [str(Path(args.program).resolve())]
    # (A Windows program takes no locale from the environment.)
    environment = None if args.windows else {**os.environ, "LC_ALL": "C.UTF-8" if args.utf8 else "ko_KR.EUC-KR",
                                                 "TERM": "dumb"}
    # Only a terminal gets characters; a pipe gets the bytes in any locale.
    as_characters = args.utf8 and args.via == "pty"
    encoding = "utf-8" if as_characters else "cp949"

    def as_sent(data: bytes) -> bytes:
        if as_characters:
            data = codecs.decode(data, "cp949").encode("utf-8")
        return data.replace(b"\n", b"\r\n") if args.windows else data

    console = Console(command, args.via, environment)
    expected = b""
    for number, (typed, shown) in enumerate(SESSION):
        for piece in typed if isinstance(typed, list) else [typed]:
            if isinstance(piece, str):
                piece = piece.encode("cp949")
            console.type(piece if piece is END_OF_INPUT else as_sent(piece))
        expected += as_sent(shown)
        console.wait_for(len(expected), args.start_seconds if number == 0 else args.step_seconds)
        if console.seen != expected:
            errors = console.stop()
            print(f"FAIL at step {number} (typed {typed!r}): the program should now show\n"
                  f"  {shown_as_text(expected, encoding)}\nbut showed\n  {shown_as_text(console.seen, encoding)}")
            if errors:
                print("standard error:\n" + errors.decode(encoding, errors="backslashreplace"))
            return 1

    status, extra, errors = console.finish(args.step_seconds)
    problems = []
    if status != 0:
        problems.append(f"exit status {status}, expected 0")
    if extra:
        problems.append(f"more output after the end: {extra[:200].decode(encoding, errors='backslashreplace')!r}")
    if errors:
        problems.append("standard error:\n" + errors.decode(encoding, errors="backslashreplace"))
    if problems:
        print("FAIL at the end of input:\n  " + "\n  ".join(problems))
        return 1
    print(f"ok   {len(SESSION)} steps via {args.via}" + (" in C.UTF-8" if args.utf8 else ""))
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
