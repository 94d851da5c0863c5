#!/usr/bin/env python3
"""The program on a real UTF-8 terminal (tmux), converting by itself.

    utf8_tmux_test.py PROGRAM WORK_DIR

In a locale whose character set is UTF-8 the program shows its CP949 text
on a terminal as UTF-8 characters and takes what is typed there, UTF-8, as
CP949. Each case runs with TERM=screen, where libedit reads the answers
and draws the prompt the program has shown, and with TERM=dumb and a type
the system does not know, where line editing and Ctrl-D stay the
terminal's; the screen must read the same. Each starts the program in a fresh tmux server with nothing in its
environment but LANG=C.UTF-8, TERM and PATH, and reads the screen,
scrolled-off history included:

- a person's session, typed in UTF-8 answer by answer once each prompt
  shows: Hangul, 뷁 (a syllable only CP949's extension has), and characters
  CP949 lacks (é, an emoji), each of which the program stores and shows as
  one '?'. The screen shows the session exactly, what the terminal echoed
  and what the program wrote, with the cursor after each prompt; the run
  ends with status 0;
- Ctrl-D at the menu ends the input: the line end after the choice prompt,
  and status 0;
- a Tab between two answers separates them, as a blank does;
- choice 5 typed together with the next line: the program ends, and the
  line is left on the terminal for whatever reads it next;
- a name with control bytes (clear the screen, a window title, requests
  the terminal answers) read from a file: each shows as '?', nothing is
  cleared, retitled or typed back, and a pipe gets the bytes unchanged;
- a long session read from a file, shown on the terminal: the screen, line
  for line, is what the same run writes to a pipe, decoded from CP949,
  although the program's writes cut characters in two.

Exits 77 (skipped) when tmux or the C.UTF-8 locale is missing. Every run has
a time limit, every wait a deadline, and the tmux server is ended after each
case.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path
from types import SimpleNamespace

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from table import run_all  # noqa: E402
from tmux_terminal import (Terminal, cursor_after, differences, long_session, screen_lines,  # noqa: E402
                           splits_a_character)
from transcript import (ADD_ASKS, MENU_WAITING, PASS_END, REMOVE_PROMPT, REMOVED, SEARCHED,  # noqa: E402
                        cp949, listed, trace)

LOCALE = "C.UTF-8"
# libedit edits on the first, which can move the cursor; not on the others,
# nor does it tell of a type the system does not know.
TERMINAL_TYPES = ["screen", "dumb", "no-such-terminal"]
SECONDS = 30         # for a whole run
STEP_SECONDS = 10    # for one prompt to show

ID_PROMPT, DEPARTMENT_PROMPT, NAME_PROMPT, PAY_STEP_PROMPT, WORK_TIME_PROMPT = ADD_ASKS
AFTER_CHOICE = b"\n"

# ---- The typed session -----------------------------------------------------
# Steps of (what the person types, then Enter; what the program then shows
# before it waits again).


def add_answered_one_by_one(idnum: int, department: str, name: str, pay_step: int, work_time: int,
                            stored_department: str, stored_name: str) -> list:
    """Choice 1 and its five answers, each typed once its prompt shows. The
    record holds the texts as the program received them."""
    return [
        ("1", AFTER_CHOICE + ID_PROMPT),
        (str(idnum), DEPARTMENT_PROMPT),
        (department, NAME_PROMPT),
        (name, PAY_STEP_PROMPT),
        (str(pay_step), WORK_TIME_PROMPT),
        (str(work_time),
         b"\n" + trace(stored_name, idnum, stored_department, pay_step, work_time) + PASS_END + MENU_WAITING),
    ]


# é and 😀 have no code in CP949: each reaches the program as one '?', so
# the name is 5 bytes long (a '?' per byte of UTF-8 would make it 9).
ROWS = ["홍길동123영업  3 40", "김뷁  7개발  1  8", "caf??  9?팀  2  2"]
SESSION = [
    (None, MENU_WAITING),
    *add_answered_one_by_one(123, "영업", "홍길동", 3, 40, "영업", "홍길동"),
    *add_answered_one_by_one(7, "개발", "김뷁", 1, 8, "개발", "김뷁"),
    *add_answered_one_by_one(9, "😀팀", "café😀", 2, 2, "?팀", "caf??"),
    ("2", AFTER_CHOICE + listed(*ROWS) + MENU_WAITING),
    ("3", AFTER_CHOICE + REMOVE_PROMPT),
    ("123", REMOVED + SEARCHED + PASS_END + MENU_WAITING),
    ("2", AFTER_CHOICE + listed(*ROWS[1:]) + MENU_WAITING),
    ("5", AFTER_CHOICE),
]

# ---- Cases -----------------------------------------------------------------


class Check:
    """What a case needs: the program and a work folder."""

    def __init__(self, program: Path, work: Path, terminal_type: str):
        self.program, self.work = program, work
        self.settings = {"LANG": LOCALE, "TERM": terminal_type, "PATH": os.environ["PATH"]}

    def terminal(self) -> Terminal:
        return Terminal(self.work, self.settings, SECONDS)

    def command(self, *arguments) -> str:
        return " ".join([shlex.quote(str(self.program)), *arguments])


def shown_after(terminal: Terminal, text: str, seconds: float) -> str:
    """What is wrong if the screen does not come to show `text`, with the
    cursor where `text` leaves it, within `seconds`."""
    expected, cursor = screen_lines(text), cursor_after(text)
    shown = terminal.wait_for(expected, seconds, cursor)
    if shown != expected:
        return differences(expected, shown)
    if terminal.cursor() != cursor:
        return f"the cursor is at (line, column) {terminal.cursor()}, expected {cursor}"
    return ""


def typed_session_shows_exactly(check: Check) -> str:
    terminal = check.terminal()
    try:
        terminal.start(check.command())
        text = ""
        for typed, shown in SESSION:
            if typed is not None:
                terminal.type(typed)
                text += typed + "\n"   # the terminal echoes the line as it is typed
            text += shown.decode("cp949")
            problem = shown_after(terminal, text, STEP_SECONDS)
            if problem:
                return f"after typing {typed!r}: {problem}"
        status = terminal.status()
        problem = shown_after(terminal, text, 0)
    finally:
        terminal.stop()
    if problem:
        return f"after the end: {problem}"
    return f"exit status {status}, expected 0" if status != 0 else ""


def ctrl_d_at_the_menu_ends_the_run(check: Check) -> str:
    terminal = check.terminal()
    try:
        terminal.start(check.command())
        text = MENU_WAITING.decode("cp949")
        problem = shown_after(terminal, text, STEP_SECONDS)
        if problem:
            return f"before Ctrl-D: {problem}"
        terminal.press("C-d")   # the terminal echoes nothing for it
        status = terminal.status()
        problem = shown_after(terminal, text + "\n", 0)
    finally:
        terminal.stop()
    if problem:
        return f"after Ctrl-D: {problem}"
    return f"exit status {status}, expected 0" if status != 0 else ""


def long_session_from_a_file_shows_the_pipe_transcript(check: Check) -> str:
    session = check.work / "session.txt"
    session.write_bytes(long_session())
    with session.open("rb") as typed:
        piped = subprocess.run(["env", "-i", *(f"{k}={v}" for k, v in check.settings.items()),
                                "timeout", str(SECONDS), str(check.program)],
                               stdin=typed, capture_output=True)
    if piped.returncode != 0 or piped.stderr:
        return f"over pipes: status {piped.returncode}, standard error {piped.stderr[:300]!r}"
    if not splits_a_character(piped.stdout):
        return "the session is too short or too plain: no write of the program ends inside a character"
    expected = screen_lines(piped.stdout.decode("cp949"))
    terminal = check.terminal()
    try:
        terminal.start(check.command("< session.txt"))
        status = terminal.status()
        shown = terminal.screen()
    finally:
        terminal.stop()
    if shown != expected:
        return differences(expected, shown)
    return f"exit status {status}, expected 0" if status != 0 else ""


def typed_at_once_at_the_menu(check: Check, command: str, keys: str) -> tuple:
    """Starts `command` and, once the menu waits, types `keys` in one go, as
    a quick typist or a paste does: (problem, exit status, screen)."""
    terminal = check.terminal()
    try:
        terminal.start(command)
        problem = shown_after(terminal, MENU_WAITING.decode("cp949"), STEP_SECONDS)
        if problem:
            return f"before typing: {problem}", None, []
        terminal.tmux("send-keys", "-l", keys)
        return "", terminal.status(), terminal.screen()
    finally:
        terminal.stop()


def keys_typed_ahead_of_the_end_reach_the_shell(check: Check) -> str:
    """Choice 5 and the next command typed at once, as a quick typist does:
    the program ends on the 5, and the line after it is still there for
    whatever reads the terminal next (here `head`, standing in for the
    shell). Whoever puts the terminal back at the end must not throw it
    away."""
    problem, status, shown = typed_at_once_at_the_menu(check, "sh -c " + shlex.quote(
        check.command() + "; status=$?; line=$(timeout --foreground 5 head -n 1); echo \"next got [$line]\";"
        " exit $status"), "5\rtyped ahead\r")
    if problem:
        return problem
    if "next got [typed ahead]" not in shown:
        return f"the line typed ahead was lost: the screen ends {shown[-3:]!r}"
    return f"exit status {status}, expected 0" if status != 0 else ""


def tab_separates_two_answers(check: Check) -> str:
    """A Tab typed between two answers separates them, as a blank does:
    typed, not taken for a key that completes file names."""
    problem, status, shown = typed_at_once_at_the_menu(check, check.command(), "1\r7\rA\tB\r1\r2\r5\r")
    if problem:
        return problem
    stored = ["고용 노동자 부서 복사 m_department : A", "고용 노동자 이름 복사 m_employeeName : B"]
    if any(line not in shown for line in stored):
        return f"the record should hold department A and name B; the screen shows {shown[-16:]!r}"
    return f"exit status {status}, expected 0" if status != 0 else ""


# A name with control bytes in it: clear the screen, retitle the window, and
# ask the terminal for the cursor's place and for its kind, whose answers it
# would type into the program's input, and into the shell's once it ends.
CONTROL_NAME = b"a\x1b[2J\x1b]0;retitled\x07\x1b[6n\x1b[cb\x7f"


def control_bytes_from_a_file_show_as_question_marks(check: Check) -> str:
    session = check.work / "control.txt"
    session.write_bytes(cp949("1 7 D ") + CONTROL_NAME + cp949(" 1 2\n2\n5\n"))
    with session.open("rb") as typed:
        piped = subprocess.run(["env", "-i", *(f"{k}={v}" for k, v in check.settings.items()),
                                "timeout", str(SECONDS), str(check.program)],
                               stdin=typed, capture_output=True)
    if CONTROL_NAME not in piped.stdout:
        return "over a pipe the name's bytes should pass unchanged"
    shown_text = "".join("?" if (ord(c) < 0x20 and c != "\n") or c == "\x7f" else c
                         for c in piped.stdout.decode("cp949"))
    expected = screen_lines(shown_text)
    terminal = check.terminal()
    try:
        # After the run, whatever the terminal typed back in answer is read
        # off its input (for a second at most) into a file.
        terminal.start("sh -c " + shlex.quote(
            check.command("< control.txt") + "; status=$?; stty -icanon -echo min 0 time 10;"
            " od -An -tx1 > answered.txt; exit $status"))
        status = terminal.status()
        shown = terminal.screen()
        title = terminal.tmux("display-message", "-p", "#{pane_title}").strip()
    finally:
        terminal.stop()
    answered = (check.work / "answered.txt").read_text().split()
    if shown != expected:
        return differences(expected, shown)
    if title == "retitled":
        return "the name retitled the window"
    if answered:
        return f"the terminal typed back {' '.join(answered)}"
    return f"exit status {status}, expected 0" if status != 0 else ""


CASES = [typed_session_shows_exactly, ctrl_d_at_the_menu_ends_the_run,
         long_session_from_a_file_shows_the_pipe_transcript, control_bytes_from_a_file_show_as_question_marks,
         keys_typed_ahead_of_the_end_reach_the_shell, tab_separates_two_answers]

# ---- Running ---------------------------------------------------------------


def locale_is_utf8(name: str) -> bool:
    """Whether this system has the locale `name` and its character set is UTF-8."""
    probe = subprocess.run([sys.executable, "-c",
                            "import locale; locale.setlocale(locale.LC_CTYPE, '');"
                            " print(locale.nl_langinfo(locale.CODESET))"],
                           env={"LANG": name, "PATH": os.environ["PATH"]}, capture_output=True, text=True)
    return probe.returncode == 0 and probe.stdout.strip().upper().replace("-", "") == "UTF8"


def run_case(case, check: Check) -> str:
    """What went wrong in `case`: a tmux that fails or hangs fails the case,
    not the run."""
    try:
        return case.check(check)
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
        return f"{type(error).__name__}: {error}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("work")
    args = parser.parse_args()

    if not shutil.which("tmux"):
        print("skipped: tmux is not installed (apt-get install tmux)")
        return 77
    if not locale_is_utf8(LOCALE):
        print(f"skipped: the locale {LOCALE} is missing (localedef -i C -f UTF-8 {LOCALE})")
        return 77

    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    cases = []
    for terminal_type in TERMINAL_TYPES:
        (work / terminal_type).mkdir(parents=True)
        check = Check(Path(args.program).resolve(), work / terminal_type, terminal_type)
        cases += [SimpleNamespace(name=f"{terminal_type}/{f.__name__}", check=f, on=check) for f in CASES]
    return run_all(cases, lambda case: run_case(case, case.on))


if __name__ == "__main__":
    sys.exit(main())
