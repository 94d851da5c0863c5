#!/usr/bin/env python3
"""The Windows program on Wine's console, read off a real terminal (tmux).

    wine_console_test.py PROGRAM WORK_DIR --code-page 437|949 [--only NAME,NAME]
                                                  (WINEPREFIX names a started Wine)

Wine gives a program started on a terminal a console of its own, which draws
on that terminal in UTF-8; its code page comes from the locale (C.UTF-8 gives
437, ko_KR.UTF-8 gives 949). Each case starts the program in a fresh tmux
server on a private socket, types into it with `send-keys` and reads the
screen, scrolled-off history included, with `capture-pane`:

- the console has the code page the case stands for;
- a person's session, typed in UTF-8 answer by answer once each prompt
  shows, Hangul and a character CP949 lacks included: the screen shows the
  session exactly, and the run ends with status 0;
- a long session read from a file: the screen, line for line, is what the
  same run writes to a pipe, decoded from CP949, although the program's
  writes cut characters in two;
- a character outside the BMP, typed: it reaches the program as one '?';
- a lead byte followed by no trail byte, from a file: it shows as '?', the
  byte after it as itself, and the run goes on;
- a failure on standard error: the message shows as characters, with the
  system's reason (in Korean in the Korean locale); after a prompt, on a
  line of its own;
- line ends: what the console is given (Wine's trace of WriteConsoleW) ends
  every line with CR LF, which Wine's console would not show.

Exits 77 (skipped) when tmux or the code page's locale is missing. Every Wine
run has a time limit, and the tmux server is ended after each case.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
from pathlib import Path
from types import SimpleNamespace

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from table import locale_exists, run_all  # noqa: E402
from tmux_terminal import Terminal, differences, long_session, screen_lines, splits_a_character  # noqa: E402
from transcript import (ADD_ASKS, MENU_WAITING, PASS_END, READ_FAILED, REMOVE_PROMPT, REMOVED,  # noqa: E402
                        SEARCHED, WRITE_FAILED, added, cp949, listed, trace)

LOCALES = {"437": "C.UTF-8", "949": "ko_KR.UTF-8"}
SECONDS = 60         # for a whole run under Wine
STEP_SECONDS = 15    # for one prompt to show

ID_PROMPT, DEPARTMENT_PROMPT, NAME_PROMPT, PAY_STEP_PROMPT, WORK_TIME_PROMPT = ADD_ASKS
AFTER_CHOICE = b"\n"

# (what the person types, then Enter; what the program then shows before it
# waits again). 뷁 is one of the syllables only CP949's extension has (0x94
# 0xEE); é has no code in CP949 and must arrive as '?'.
SESSION = [
    (None, MENU_WAITING),
    ("1", AFTER_CHOICE + ID_PROMPT),
    ("123", DEPARTMENT_PROMPT),
    ("영업", NAME_PROMPT),
    ("홍길동", PAY_STEP_PROMPT),
    ("3", WORK_TIME_PROMPT),
    ("40", b"\n" + trace("홍길동", 123, "영업", 3, 40) + PASS_END + MENU_WAITING),
    ("1 7 개발 김뷁 1 8", AFTER_CHOICE + added("김뷁", 7, "개발", 1, 8) + MENU_WAITING),
    ("1 9 A café 2 2", AFTER_CHOICE + added("caf?", 9, "A", 2, 2) + MENU_WAITING),
    ("2", AFTER_CHOICE + listed("홍길동123영업  3 40", "김뷁  7개발  1  8", "caf?  9  A  2  2") + MENU_WAITING),
    ("3", AFTER_CHOICE + REMOVE_PROMPT),
    ("123", REMOVED + SEARCHED + PASS_END + MENU_WAITING),
    ("5", AFTER_CHOICE),
]


class Check:
    """What a case needs: the program, a work folder, the code page."""

    def __init__(self, program: Path, work: Path, code_page: str):
        self.program, self.work, self.code_page = program, work, code_page

    def wine(self, *arguments) -> str:
        return " ".join(["wine", shlex.quote(str(self.program)), *arguments])

    def terminal(self) -> Terminal:
        return Terminal(self.work, {"LANG": LOCALES[self.code_page], "WINEPREFIX": os.environ["WINEPREFIX"],
                                    "WINEDEBUG": "-all", "PATH": os.environ["PATH"]}, SECONDS)

    def run(self, command: str, environment: dict = None) -> tuple:
        """Runs `command` on a console of its own until it ends: (its exit
        status, the lines of the screen)."""
        terminal = self.terminal()
        try:
            terminal.start(command, environment)
            return terminal.status(), terminal.screen()
        finally:
            terminal.stop()


def console_has_the_code_page(check: Check) -> str:
    status, lines = check.run("wine cmd /c chcp")
    shown = "\n".join(lines)
    found = re.search(r"(\d+)\s*$", shown)
    if status != 0 or not found or found.group(1) != check.code_page:
        return f"chcp showed {shown!r} (status {status}), expected code page {check.code_page}"
    return ""


def typed_session_shows_exactly(check: Check) -> str:
    terminal = check.terminal()
    try:
        terminal.start(check.wine())
        text = ""
        for number, (typed, shown) in enumerate(SESSION):
            if typed is not None:
                terminal.type(typed)
                text += typed + "\n"   # the console echoes the line as it is typed
            text += shown.decode("cp949")
            expected = screen_lines(text)
            seen = terminal.wait_for(expected, STEP_SECONDS * (2 if number == 0 else 1))
            if seen != expected:
                return f"after typing {typed!r}: " + differences(expected, seen)
        status = terminal.status()
        final = terminal.screen()
    finally:
        terminal.stop()
    if final != expected:
        return "after the end: " + differences(expected, final)
    if status != 0:
        return f"exit status {status}, expected 0"
    return ""


def long_session_from_a_file_shows_the_pipe_transcript(check: Check) -> str:
    session = check.work / "session.txt"
    session.write_bytes(long_session())
    piped = subprocess.run(["timeout", str(SECONDS), "wine", str(check.program)], stdin=session.open("rb"),
                           capture_output=True, env=dict(os.environ, LANG=LOCALES[check.code_page]))
    if piped.returncode != 0 or piped.stderr:
        return f"over pipes: status {piped.returncode}, standard error {piped.stderr[:300]!r}"
    if not splits_a_character(piped.stdout.replace(b"\r\n", b"\n")):
        return "the session is too short or too plain: no write of the program ends inside a character"
    expected = screen_lines(piped.stdout.decode("cp949"))
    status, shown = check.run(check.wine("< session.txt"))
    if shown != expected:
        return differences(expected, shown)
    if status != 0:
        return f"exit status {status}, expected 0"
    return ""


def missing_lines(wanted: list, shown: list) -> str:
    """What went wrong if some of `wanted` is not among the screen's lines."""
    missing = [line for line in wanted if line not in shown]
    return f"the screen lacks {missing!r}; it ends {shown[-12:]!r}" if missing else ""


def characters_beyond_the_bmp_arrive_as_one_question_mark(check: Check) -> str:
    """A character outside the BMP comes from the console as two UTF-16
    units, and must reach the program as one '?'. Wine echoes such a
    character in a way of its own, so only the program's lines are checked."""
    terminal = check.terminal()
    try:
        terminal.start(check.wine())
        terminal.wait_for(screen_lines(MENU_WAITING.decode("cp949")), STEP_SECONDS * 2)
        for line in ("1 9 A \U0001F600x\U0001D11E 2 2", "2", "5"):
            terminal.type(line)
            time.sleep(0.3)
        status = terminal.status()
        shown = terminal.screen()
    finally:
        terminal.stop()
    problem = missing_lines(["고용 노동자 이름 생성 strlen(name) : 3",
                             "고용 노동자 이름 복사 m_employeeName : ?x?", "?x?  9  A  2  2"], shown)
    return problem or (f"exit status {status}, expected 0" if status != 0 else "")


def lone_lead_bytes_show_as_question_marks(check: Check) -> str:
    """A lead byte followed by a byte that is no trail byte ('[', '{'), as a
    script may send: the lead byte shows as '?' and the byte after it as
    itself, and the run goes on."""
    (check.work / "lone.txt").write_bytes(b"1 1 d \x81[x\x81{q 1 2\n2\n5\n")
    status, shown = check.run(check.wine("< lone.txt"))
    problem = missing_lines(["고용 노동자 이름 복사 m_employeeName : ?[x?{q", "?[x?{q  1  d  1  2"], shown)
    return problem or (f"exit status {status}, expected 0" if status != 0 else "")


def control_bytes_show_as_question_marks(check: Check) -> str:
    """A name from a file with control bytes in it (clear the screen, set the
    window's title, ask the terminal for the cursor's place, BEL, DEL): each
    shows as '?', so the screen is not cleared, nothing answers, and the run
    goes on."""
    (check.work / "control.txt").write_bytes(b"1 1 d a\x1b[2J\x1b]0;t\x07\x1b[6nb\x7f 1 2\n2\n5\n")
    status, shown = check.run(check.wine("< control.txt"))
    problem = missing_lines(["메뉴", "고용 노동자 이름 복사 m_employeeName : a?[2J?]0;t??[6nb?",
                             "a?[2J?]0;t??[6nb?  1  d  1  2"], shown)
    return problem or (f"exit status {status}, expected 0" if status != 0 else "")


def failure_message_shows_as_characters(check: Check) -> str:
    (check.work / "exit.txt").write_bytes(b"5\n")
    status, shown = check.run(check.wine("< exit.txt > /dev/full"))
    start = f"employees: {WRITE_FAILED}: "
    if len(shown) != 1 or not shown[0].startswith(start) or len(shown[0]) == len(start):
        return f"the console should show one line starting {start!r} and a reason, shows {shown!r}"
    # The reason is the system's, in the language of the Windows: Korean in
    # the Korean locale, not the C runtime's English.
    if check.code_page == "949" and not re.search("[가-힣]", shown[0][len(start):]):
        return f"the reason should be the system's, in Korean: {shown[0]!r}"
    if status != 1:
        return f"exit status {status}, expected 1"
    return ""


def failure_after_a_prompt_starts_a_line_of_its_own(check: Check) -> str:
    """Standard input a directory, which cannot be read: the menu's prompt
    left its line open on the console, and the failure line starts on the
    next line, not after the prompt."""
    status, shown = check.run(check.wine("< /"))
    start = f"employees: {READ_FAILED}: "
    at = next((i for i, line in enumerate(shown) if start in line), None)
    if at is None or not shown[at].startswith(start) or at == 0 or shown[at - 1].rstrip() != "선택:":
        return f"the failure line should start the line after the prompt {'선택:'!r}; the screen ends {shown[-6:]!r}"
    if status != 1:
        return f"exit status {status}, expected 1"
    return ""


def console_is_given_cr_lf_line_ends(check: Check) -> str:
    """Wine's console starts a new line at LF alone, but a Windows console
    whose automatic carriage return is off does not: only Wine's trace of
    what WriteConsoleW was given tells."""
    (check.work / "add.txt").write_bytes(cp949("1 1 영업 홍길동 2 3\n2\n5\n"))
    status, _ = check.run(check.wine("< add.txt 2> trace.txt"), {"WINEDEBUG": "trace+console"})
    trace_text = (check.work / "trace.txt").read_text(errors="replace")
    written = re.findall(r'WriteConsoleW \([0-9A-Fa-f]+,L"((?:[^"\\]|\\.)*)', trace_text)
    if status != 0 or not written:
        return f"exit status {status}, {len(written)} console writes traced"
    bare = [text for text in written if re.search(r"(?<!\\r)\\n", text)]
    if bare or not any("\\r\\n" in text for text in written):
        return f"line ends without CR: {bare[:3]!r}" if bare else f"no line end among {written[:3]!r}"
    return ""


CASES = [console_has_the_code_page, typed_session_shows_exactly,
         characters_beyond_the_bmp_arrive_as_one_question_mark,
         long_session_from_a_file_shows_the_pipe_transcript, lone_lead_bytes_show_as_question_marks,
         control_bytes_show_as_question_marks, failure_message_shows_as_characters,
         failure_after_a_prompt_starts_a_line_of_its_own, console_is_given_cr_lf_line_ends]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--code-page", choices=sorted(LOCALES), required=True)
    parser.add_argument("--only", default="", help="comma-separated case names")
    args = parser.parse_args()

    for tool in ("tmux", "wine"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed (apt-get install {tool})")
            return 77
    locale = LOCALES[args.code_page]
    if not locale_exists(locale):
        print(f"skipped: the locale {locale} is missing, and Wine takes its code page from it"
              f" (localedef -i {locale.split('.')[0]} -f UTF-8 {locale})")
        return 77

    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    check = Check(Path(args.program).resolve(), work, args.code_page)
    wanted = set(args.only.split(",")) - {""}
    cases = [SimpleNamespace(name=f.__name__, check=f) for f in CASES if not wanted or f.__name__ in wanted]
    return run_all(cases, lambda case: case.check(check))


if __name__ == "__main__":
    sys.exit(main())
