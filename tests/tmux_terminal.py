"""A real terminal for the screen tests: tmux, driven from Python.

Each Terminal is a tmux server of its own on a private socket, running one
command in a wide window. A test types into it with `send-keys`, reads the
screen, scrolled-off history included, with `capture-pane`, and takes the
command's exit status from a file the shell leaves. Every wait has a time
limit, and `stop` ends the server.

Also here: a long session whose output the program writes in blocks that
cut characters in two, which every screen must put back together.
"""

import shlex
import subprocess
import time
import unicodedata
from pathlib import Path

from transcript import MENU_WAITING, cp949

WIDTH, HEIGHT = 160, 40
# The program's output buffer: its writes end at these boundaries.
BLOCK = 64 * 1024   # Output::kBufferBytes in src/console.h

# ---- Screens ---------------------------------------------------------------


def screen_lines(text: str) -> list:
    """Lines as a terminal shows them: no trailing blanks, no empty lines at the end."""
    lines = [line.rstrip() for line in text.replace("\r\n", "\n").split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def cursor_after(text: str) -> tuple:
    """Where a terminal leaves the cursor once it has shown `text` from the
    top left (line, column): a wide character, Hangul say, takes two columns."""
    lines = text.replace("\r\n", "\n").split("\n")
    wide = sum(unicodedata.east_asian_width(c) in ("W", "F") for c in lines[-1])
    return len(lines) - 1, len(lines[-1]) + wide


def differences(expected: list, shown: list) -> str:
    at = next((i for i, (a, b) in enumerate(zip(expected, shown)) if a != b), min(len(expected), len(shown)))
    return (f"{len(shown)} lines shown, {len(expected)} expected; first difference at line {at + 1}:\n"
            f"    expected {expected[at:at + 3]!r}\n    shown    {shown[at:at + 3]!r}")


# ---- The terminal ----------------------------------------------------------


class Terminal:
    """A tmux server of its own, running one shell command in a wide window,
    in an environment of `settings` alone, for at most `seconds`."""

    started = 0   # servers so far: each has a socket of its own, as one just killed may linger

    def __init__(self, work: Path, settings: dict, seconds: float):
        Terminal.started += 1
        self.work = work
        self.socket = work / f"tmux-{Terminal.started}.sock"
        self.config = work / "tmux.conf"
        self.status_file = work / "status"
        self.settings = settings
        self.seconds = seconds
        self.config.write_text("set -g history-limit 100000\n")

    def tmux(self, *arguments, check=True) -> str:
        result = subprocess.run(["tmux", "-u", "-S", str(self.socket), "-f", str(self.config), *arguments],
                                capture_output=True, timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {arguments[0]}: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", errors="replace")

    def start(self, command: str, environment: dict = None) -> None:
        """Runs `command` (sh) on the terminal, its status left in a file.
        `timeout --foreground` keeps the command in the terminal's foreground
        group, where it may read the keyboard; the pane stays open after it,
        so its screen can still be read."""
        self.status_file.unlink(missing_ok=True)
        settings = {**self.settings, **(environment or {})}
        shell = (f"env -i {' '.join(f'{k}={shlex.quote(v)}' for k, v in settings.items())} "
                 f"timeout --foreground {self.seconds} {command}; echo $? > status.tmp; mv status.tmp status;"
                 f" exec sleep {self.seconds * 2}")
        self.tmux("new-session", "-d", "-x", str(WIDTH), "-y", str(HEIGHT), "-c", str(self.work), shell)

    def type(self, text: str) -> None:
        """Types `text` and Enter."""
        if text:
            self.tmux("send-keys", "-l", text)
        self.tmux("send-keys", "Enter")

    def press(self, key: str) -> None:
        """Presses one key, as tmux names it: C-d, say."""
        self.tmux("send-keys", key)

    def screen(self) -> list:
        return screen_lines(self.tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-"))

    def cursor(self) -> tuple:
        """(line, column) of the cursor, lines counted as `screen` counts them."""
        history, line, column = self.tmux("display-message", "-p", "#{history_size} #{cursor_y} #{cursor_x}").split()
        return int(history) + int(line), int(column)

    def wait_for(self, expected: list, seconds: float, cursor: tuple = None) -> list:
        """Reads the screen until it shows `expected`, with the cursor at
        `cursor` if one is given, or time is up."""
        deadline = time.monotonic() + seconds
        while True:
            shown = self.screen()
            if shown == expected and (cursor is None or self.cursor() == cursor):
                return shown
            if time.monotonic() > deadline:
                return shown
            time.sleep(0.1)

    def status(self, seconds: float = None):
        """The command's exit status once it has ended, None if it has not."""
        deadline = time.monotonic() + (self.seconds + 5 if seconds is None else seconds)
        while not self.status_file.exists():
            if time.monotonic() > deadline:
                return None
            time.sleep(0.1)
        return int(self.status_file.read_text())

    def stop(self) -> None:
        self.tmux("kill-server", check=False)


# ---- Long output -----------------------------------------------------------


def long_session() -> bytes:
    """Adds with Hangul everywhere, and lists: far more than one buffer."""
    names = ["홍길동", "김뷁", "이똠", "박꿿", "최A가"]
    typed = "".join(f"1 {i} 영업{i % 7} {names[i % len(names)]}{i} {i % 30} 40\n" for i in range(900))
    return cp949(typed + "2\n" * 3 + "5\n")


def splits_a_character(output: bytes) -> bool:
    """Whether one of the program's writes ends inside a character: after the
    first prompt, which is written before the first read of the file, it
    writes whole buffers."""
    boundaries = set(range(len(MENU_WAITING), len(output), BLOCK))
    at = 0
    while at < len(output):
        width = 2 if 0x81 <= output[at] <= 0xFE and at + 1 < len(output) else 1
        if width == 2 and at + 1 in boundaries:
            return True
        at += width
    return False
