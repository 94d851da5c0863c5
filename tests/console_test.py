#!/usr/bin/env python3
"""Drives the program as a person would: each answer only once its prompt shows.

    console_test.py PROGRAM --via pty|pipe [--runner "wine"] [--windows] [--utf8-wrapper]

--via pty: standard input and output are a terminal (canonical mode, so a
line reaches the program when Enter is pressed, and Ctrl-D ends the input).
--via pipe: they are pipes, as when another program drives this one.
--utf8-wrapper: the program runs inside tools/utf8-console, and everything is
typed and read as UTF-8.

After every answer the test waits, for a few seconds at most, until exactly
what the program should show before it waits again has arrived. A prompt
still held in the program's buffer never arrives, and the step fails with
what was seen; the test never hangs.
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
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from transcript import ADD_PROMPTS, HEADING, MENU_WAITING, PASS_END, REMOVE_PROMPT, REMOVED, SEARCHED, trace  # noqa: E402

END_OF_INPUT = None
AFTER_CHOICE = b"\n"

# (what is typed, what must then show before the program waits again)
SESSION = [
    (b"", MENU_WAITING),
    ("1\n", AFTER_CHOICE + "주민번호 ".encode("cp949")),
    ("123\n", "부서     ".encode("cp949")),
    ("영업\n", "이름     ".encode("cp949")),
    ("홍길동\n", "호봉     ".encode("cp949")),
    ("3\n", "근무시간 ".encode("cp949")),
    ("40\n", b"\n" + trace("홍길동", 123, "영업", 3, 40) + PASS_END + MENU_WAITING),
    # Answers typed ahead: all five prompts show without waiting.
    ("1 7 A Kim 1 8\n", AFTER_CHOICE + ADD_PROMPTS + trace("Kim", 7, "A", 1, 8) + PASS_END + MENU_WAITING),
    ("2\n", AFTER_CHOICE + HEADING + "홍길동123영업  3 40\nKim  7  A  1  8\n".encode("cp949")
     + PASS_END + MENU_WAITING),
    ("3\n", AFTER_CHOICE + REMOVE_PROMPT),
    ("123\n", REMOVED + SEARCHED + PASS_END + MENU_WAITING),
    (END_OF_INPUT, AFTER_CHOICE),
]


class Console:
    """The program's standard input and output, from the person's side."""

    def __init__(self, command, via):
        if via == "pty":
            controller, terminal = pty.openpty()
            attributes = termios.tcgetattr(terminal)
            attributes[1] &= ~termios.OPOST   # show output bytes as written (no LF to CR LF)
            attributes[3] &= ~termios.ECHO    # show only what the program writes
            termios.tcsetattr(terminal, termios.TCSANOW, attributes)
            self.process = subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=subprocess.PIPE)
            os.close(terminal)
            self.write_fd = self.read_fd = controller
            self.eof_byte = termios.tcgetattr(controller)[6][termios.VEOF]
        else:
            self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
            self.write_fd = self.process.stdin.fileno()
            self.read_fd = self.process.stdout.fileno()
            self.eof_byte = None
        self.via = via
        self.seen = b""

    def type(self, data):
        if data is END_OF_INPUT:
            if self.eof_byte is not None:
                os.write(self.write_fd, self.eof_byte)
            else:
                self.process.stdin.close()
        elif data:
            os.write(self.write_fd, data)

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
        """Waits for the end and returns (exit status, anything shown after)."""
        before = len(self.seen)
        try:
            status = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = "none: still running"
        self.wait_for(len(self.seen) + 1, 0.5)
        errors = self.process.stderr.read()
        if self.via == "pty":
            os.close(self.read_fd)
        return status, self.seen[before:], errors


def shown_as_text(data: bytes) -> str:
    return repr(data[-200:].decode("cp949", errors="backslashreplace"))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--via", choices=["pty", "pipe"], required=True)
    parser.add_argument("--runner", default="", help="command to run the program under")
    parser.add_argument("--windows", action="store_true", help="a Windows program: CR LF line ends")
    parser.add_argument("--utf8-wrapper", action="store_true", help="run inside tools/utf8-console")
    parser.add_argument("--step-seconds", type=float, default=10.0)
    args = parser.parse_args()

    command = shlex.split(args.runner) + [str(Path(args.program).resolve())]
    if args.utf8_wrapper:
        command = [sys.executable, str(HERE.parent / "tools" / "utf8-console")] + command

    def as_sent(data: bytes) -> bytes:
        if args.utf8_wrapper:
            data = codecs.decode(data, "cp949").encode("utf-8")
        return data.replace(b"\n", b"\r\n") if args.windows else data

    console = Console(command, args.via)
    expected = b""
    for number, (typed, shown) in enumerate(SESSION):
        if isinstance(typed, str):
            typed = typed.encode("cp949")
        console.type(typed if typed is END_OF_INPUT else as_sent(typed))
        expected += as_sent(shown)
        # The first step includes starting the program (Wine takes a while).
        console.wait_for(len(expected), args.step_seconds * (6 if number == 0 else 1))
        if console.seen != expected:
            console.process.kill()
            print(f"FAIL at step {number} (typed {typed!r}): the program should now show\n"
                  f"  {shown_as_text(expected)}\nbut showed\n  {shown_as_text(console.seen)}")
            return 1

    status, extra, errors = console.finish(args.step_seconds)
    problems = []
    if status != 0:
        problems.append(f"exit status {status}, expected 0")
    if extra:
        problems.append(f"more output after the end: {extra[:200]!r}")
    if errors:
        problems.append("standard error: " + errors.decode(errors="replace")[:2000])
    if problems:
        print("FAIL at the end of input:\n  " + "\n  ".join(problems))
        return 1
    print(f"ok   {len(SESSION)} steps via {args.via}" + (" through the UTF-8 wrapper" if args.utf8_wrapper else ""))
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
