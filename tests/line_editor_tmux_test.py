#!/usr/bin/env python3
"""Answers edited at a real terminal (tmux), through the line editor.

    line_editor_tmux_test.py PROGRAM WORK_DIR --shim LIBFAULT_SHIM [--kind utf-8|cp949]

Where standard input and standard output are one terminal, UTF-8 or CP949,
libedit reads each answer: it draws the prompt the program has shown, edits
by whole characters, and calls back earlier answers. Each case starts the
program in a fresh tmux server, with TERM=screen and nothing else in its
environment but LANG and PATH, on the kind of terminal --kind names: a
UTF-8 one (the default) in C.UTF-8 and again in ko_KR.UTF-8, or a CP949
one, LANG=ko_KR.EUC-KR with luit between tmux and the program converting
EUC-KR both ways (so only the texts EUC-KR has are typed there):

- typed sessions: an add whose department and name are edited with the
  keys in the table (Backspace over a syllable, arrows inside a Hangul word,
  Delete, Home and End, Ctrl-A, D, E, K, U, W, Up and Down, a paste of
  10,000 syllables, and °, ± and × among Hangul, which CP949 has too), then
  the list and 5. The screen must read exactly as if the
  final texts had been typed plainly, with the cursor after each prompt,
  and the trace (its strlen(name) too) and the table show what was stored;
- the table of keys, each in every form a terminal sends it, with two
  terminal types, on each kind of terminal;
- ways of ending: choice 5, Ctrl-D, a read that fails and memory that runs
  out (the fault shim), Ctrl-C, kill, Ctrl-Z then kill, and Ctrl-Z then fg
  with editing going on after it. The program is the job of a small shell
  with job control (this script, in the terminal) that takes `stty -g` of
  the terminal before and after it: the two must be the same. Unlike an
  interactive shell, it puts nothing of the terminal back itself.

Exits 77 (skipped) when tmux or the C.UTF-8 locale is missing, on a CP949
terminal when luit or ko_KR.EUC-KR is (localedef -i ko_KR -f EUC-KR
ko_KR.EUC-KR), and after the other cases when ko_KR.UTF-8 is (localedef -i
ko_KR -f UTF-8 ko_KR.UTF-8). Every wait has a deadline, and each tmux
server is ended.
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import termios
import time
import unicodedata
from dataclasses import dataclass
from pathlib import Path
from types import SimpleNamespace

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from table import locale_exists, run_all  # noqa: E402
from tmux_terminal import WIDTH, Terminal, cursor_after, differences, screen_lines  # noqa: E402
from cases import row  # noqa: E402
from transcript import MENU_WAITING, OUT_OF_MEMORY, READ_FAILED, listed  # noqa: E402
from utf8_tmux_test import add_answered_one_by_one, locale_is_utf8  # noqa: E402

LOCALES = ["C.UTF-8", "ko_KR.UTF-8"]
TERMINAL_TYPE = "screen"   # tmux's own; terminfo has it wherever tmux is
SECONDS = 60               # for a whole run
STEP_SECONDS = 10          # for one prompt to show

# ---- Keys ------------------------------------------------------------------


@dataclass
class Key:
    """A key as tmux names it: Left, BSpace, C-u."""
    name: str


@dataclass
class Raw:
    """Bytes a terminal sends, in hex, for forms tmux itself does not send
    (rxvt's Home, say): "1b 5b 37 7e"."""
    hex: str


@dataclass
class Paste:
    """Text pasted at once (tmux's paste buffer), not typed key by key."""
    text: str


def send(terminal: Terminal, keys: list) -> None:
    """Types `keys`: text, Key or Paste."""
    for key in keys:
        if isinstance(key, Key):
            terminal.press(key.name)
        elif isinstance(key, Raw):
            terminal.tmux("send-keys", "-H", *key.hex.split())
        elif isinstance(key, Paste):
            buffer = terminal.work / "paste.txt"
            buffer.write_text(key.text, encoding="utf-8")
            terminal.tmux("load-buffer", str(buffer))
            terminal.tmux("paste-buffer", "-d")
        else:
            terminal.tmux("send-keys", "-l", key)


def press(terminal: Terminal, keys: list) -> None:
    """Types `keys`, then Enter."""
    send(terminal, keys)
    terminal.press("Enter")


LEFT, RIGHT, HOME, END, BACKSPACE, DELETE = (Key(k) for k in ("Left", "Right", "Home", "End", "BSpace", "DC"))
ENTER = Key("Enter")
UP, DOWN = Key("Up"), Key("Down")
CTRL_A, CTRL_D, CTRL_E, CTRL_K, CTRL_U, CTRL_W = (Key(f"C-{k}") for k in "adekuw")

# 10,000 syllables, no two neighbours the same.
LONG_NAME = "".join("가나다라마바사아자차카타파하"[i % 14] for i in range(10_000))

SPACE = Key("Space")

# ---- Typed sessions --------------------------------------------------------
# An add with the department and the name typed with these keys; what the
# line shows when Enter is pressed, and the record holds, is `department`
# and `stored_name`.


@dataclass
class Edited:
    name: str
    department_keys: list
    name_keys: list
    department: str
    stored_name: str


EDITED = [
    Edited("backspace_erases_a_whole_syllable", ["영업부", BACKSPACE, "팀"], ["박X"], "영업팀", "박X"),
    Edited("arrows_move_by_syllables_inside_a_hangul_word", ["영부", LEFT, "업"],
           ["박X", LEFT, LEFT, "Y", RIGHT, RIGHT, "Z"], "영업부", "Y박XZ"),
    Edited("delete_and_ctrl_d_take_the_syllable_under_the_cursor", ["영업X부", LEFT, LEFT, DELETE],
           ["홍길X동", LEFT, LEFT, CTRL_D], "영업부", "홍길동"),
    Edited("home_and_end_and_ctrl_a_and_ctrl_e", ["업", CTRL_A, "영", CTRL_E, "부"],
           ["길동", HOME, "홍", END, "님"], "영업부", "홍길동님"),
    Edited("ctrl_u_erases_the_line_ctrl_k_its_end", ["틀린부서", CTRL_U, "개발"], ["홍길동뷁똠", LEFT, LEFT, CTRL_K],
           "개발", "홍길동"),
    Edited("ctrl_w_erases_the_word_before_the_cursor", ["개발", " 틀린말", CTRL_W, BACKSPACE], ["김뷁"],
           "개발", "김뷁"),
    # The answers so far: 1, 123, 영업. Up twice goes back to 123, Down
    # comes forward to 영업.
    Edited("up_and_down_call_back_earlier_answers", ["영업"], [UP, UP, DOWN], "영업", "영업"),
    Edited("pasted_name_of_10000_syllables_arrives_whole", ["영업"], [Paste(LONG_NAME)], "영업", LONG_NAME),
    # Characters CP949 has beside Hangul, each two bytes of UTF-8 (led by C2
    # and C3) and two of CP949: stored as CP949, edited as whole characters.
    Edited("symbols_cp949_has_are_stored_as_cp949", ["영업"], ["홍°×", LEFT, "±"], "영업", "홍°±×"),
]


# Every key a shell's line editing has, typed at the name prompt in each
# form a terminal sends it, with TERM saying one thing or another: it acts
# or does nothing, and no byte of its sequence lands in the name. The
# answers before are 1, 123 and 영업, for Ctrl-R and the page keys; a name
# is one word, so keys that would leave a blank in it take it out again.
TERMINAL_TYPES = ["screen", "xterm-256color"]


def key_case(name: str, keys: list, stored: str) -> Edited:
    return Edited(name, ["영업"], keys, "영업", stored)


KEYS = [
    *[key_case(f"home_{form}", ["나다", key, "가"], "가나다") for form, key in [
        ("tmux", HOME), ("csi_h", Raw("1b 5b 48")), ("ss3_h", Raw("1b 4f 48")),
        ("vt220", Raw("1b 5b 31 7e")), ("rxvt", Raw("1b 5b 37 7e"))]],
    *[key_case(f"end_{form}", ["가나", CTRL_A, key, "다"], "가나다") for form, key in [
        ("tmux", END), ("csi_f", Raw("1b 5b 46")), ("ss3_f", Raw("1b 4f 46")),
        ("vt220", Raw("1b 5b 34 7e")), ("rxvt", Raw("1b 5b 38 7e"))]],
    key_case("delete", ["가나X다", LEFT, LEFT, DELETE], "가나다"),
    *[key_case(f"word_left_{form}", ["가나", SPACE, "다라", key, BACKSPACE], "가나다라") for form, key in [
        ("ctrl_left", Key("C-Left")), ("alt_left", Key("M-Left")), ("alt_b", Key("M-b")),
        ("ctrl_left_short", Raw("1b 5b 35 44")), ("ctrl_left_rxvt", Raw("1b 4f 64")),
        ("alt_left_rxvt", Raw("1b 1b 5b 44"))]],
    *[key_case(f"word_right_{form}", ["가나", SPACE, "다라", CTRL_A, key, DELETE], "가나다라") for form, key in [
        ("ctrl_right", Key("C-Right")), ("alt_right", Key("M-Right")), ("alt_f", Key("M-f")),
        ("ctrl_right_short", Raw("1b 5b 35 43")), ("ctrl_right_rxvt", Raw("1b 4f 63"))]],
    key_case("ctrl_w_then_ctrl_y", ["다라", SPACE, "가나", CTRL_W, CTRL_A, Key("C-y")], "가나다라"),
    # What Backspace erases after a cut is not what Ctrl-Y pastes.
    key_case("ctrl_w_backspace_then_ctrl_y", ["다라", SPACE, "가나", CTRL_W, BACKSPACE, CTRL_A, Key("C-y")], "가나다라"),
    key_case("alt_d_then_ctrl_y", ["가나", SPACE, "다라", CTRL_A, Key("M-d"), DELETE, CTRL_E, Key("C-y")], "다라가나"),
    key_case("alt_backspace_then_ctrl_y", ["다라", SPACE, "가나", Key("M-BSpace"), CTRL_A, Key("C-y")], "가나다라"),
    key_case("ctrl_k_then_ctrl_y", ["가나다라", LEFT, LEFT, CTRL_K, CTRL_A, Key("C-y")], "다라가나"),
    key_case("ctrl_u_then_ctrl_y", ["가나", CTRL_U, "다라", Key("C-y")], "다라가나"),
    key_case("ctrl_u_cuts_what_is_before_the_cursor", ["가나다", LEFT, CTRL_U, END, Key("C-y")], "다가나"),
    key_case("ctrl_w_cuts_back_to_a_blank", ["가나", SPACE, "다/라", CTRL_W, BACKSPACE], "가나"),
    key_case("ctrl_t_swaps_two_syllables", ["가나다", Key("C-t")], "가다나"),
    key_case("undo", ["가나", BACKSPACE, "다", Key("C-_")], "가"),
    key_case("undo_ctrl_x_ctrl_u", ["가나", BACKSPACE, "다", Key("C-x"), Key("C-u")], "가"),
    key_case("ctrl_r_finds_hangul", [Key("C-r"), "영", END, "Z"], "영업Z"),
    key_case("ctrl_r_again_goes_older", [Key("C-r"), "1", Key("C-r"), END, "Z"], "1Z"),
    key_case("ctrl_r_backspace_takes_a_step_back", [Key("C-r"), "12", BACKSPACE, Key("C-r"), END, "Z"], "1Z"),
    key_case("page_up_and_down", [Key("PPage"), Key("PPage"), Key("NPage"), "Z"], "영업Z"),
    # Up and Down go on from the answer Ctrl-R found (123): to 1 before it,
    # to 영업 after it.
    key_case("up_after_ctrl_r", [Key("C-r"), "12", UP, END, "Z"], "1Z"),
    key_case("down_after_ctrl_r", [Key("C-r"), "12", DOWN, END, "Z"], "영업Z"),
    # Ctrl-Space sets the mark and types nothing: the key after it acts.
    key_case("ctrl_space_then_ctrl_e", ["가나다", CTRL_A, Key("C-Space"), CTRL_E, "Z"], "가나다Z"),
    key_case("ctrl_space_then_right", ["가나다", CTRL_A, Key("C-Space"), RIGHT, "Z"], "가Z나다"),
    # Alt-W keeps what is between the mark and the cursor for Ctrl-Y.
    key_case("alt_w_then_ctrl_y", ["가나", Key("C-Space"), "다라", Key("M-w"), CTRL_A, Key("C-y")], "다라가나다라"),
    *[key_case(f"ignored_{form}", ["가나다", LEFT, key, "Z"], "가나Z다") for form, key in [
        ("insert", Key("IC")), ("f1", Key("F1")), ("f5", Key("F5")), ("f12", Key("F12")),
        ("ctrl_f5", Key("C-F5")), ("unknown_with_parameters", Raw("1b 5b 39 39 3b 35 7a"))]],
    key_case("shift_left_is_left", ["가나다", LEFT, Key("S-Left"), "Z"], "가Z나다"),
    # Keys that would type a key's code or ask for libedit's own commands.
    key_case("ctrl_v_does_nothing", ["가나다", Key("C-v"), LEFT, "Z"], "가나Z다"),
    key_case("alt_x_does_nothing", ["가나다", Key("M-x"), "Z"], "가나다Z"),
]


def as_rows(text: str) -> list:
    """`text` as the rows of a terminal WIDTH columns wide show it: a line
    wraps where the next character does not fit, a two-column one leaving
    the last column blank."""
    rows = []
    for line in text.replace("\r\n", "\n").split("\n"):
        row, width = "", 0
        for character in line:
            columns = 2 if unicodedata.east_asian_width(character) in ("W", "F") else 1
            if width + columns > WIDTH:
                rows.append(row)
                row, width = "", 0
            row += character
            width += columns
        rows.append(row)
    return rows


def session_shown(terminal: Terminal, text: str, seconds: float) -> str:
    """What is wrong if the terminal's rows, scrolled-off history included,
    do not come to show `text` within `seconds`, with the cursor where
    `text` leaves it. Rows, not lines joined again, since the editor draws a
    long line wrapped itself."""
    rows = as_rows(text)
    expected = screen_lines("\n".join(rows))
    cursor = cursor_after(rows[-1])
    cursor = (len(rows) - 1, cursor[1])
    deadline = time.monotonic() + seconds
    while True:
        shown = screen_lines(terminal.tmux("capture-pane", "-p", "-S", "-", "-E", "-"))
        if shown == expected and terminal.cursor() == cursor:
            return ""
        if time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if shown != expected:
        return differences(expected, shown)
    return f"the cursor is at (row, column) {terminal.cursor()}, expected {cursor}"


def edited_check(case: Edited):
    """The add with the edited answers, the list, and 5. The screen must show
    each answer as it stood when Enter was pressed, and the trace and the
    table what the program stored."""
    def check(run) -> str:
        steps = add_answered_one_by_one(123, case.department, case.stored_name, 3, 40,
                                        case.department, case.stored_name)
        keys = [["1"], ["123"], case.department_keys, case.name_keys, ["3"], ["40"]]
        after = [(["2"], "2", b"\n" + listed(row(case.stored_name, 123, case.department, 3, 40)) + MENU_WAITING),
                 (["5"], "5", b"\n")]
        plan = [(typed, shown_as, shown) for typed, (shown_as, shown) in zip(keys, steps)]
        terminal = run.terminal()
        try:
            terminal.start(run.command())
            text = MENU_WAITING.decode("cp949")
            problem = session_shown(terminal, text, STEP_SECONDS)
            if problem:
                return f"before typing: {problem}"
            for typed, shown_as, shown in [*plan, *after]:
                press(terminal, typed)
                text += shown_as + "\n" + shown.decode("cp949")
                problem = session_shown(terminal, text, STEP_SECONDS)
                if problem:
                    return f"after typing {typed!r:.60}: {problem}"
            status = terminal.status()
        finally:
            terminal.stop()
        return f"exit status {status}, expected 0" if status != 0 else ""
    return check


# ---- Ways of ending --------------------------------------------------------
# The program runs as the job of a small shell with job control (`job`
# below, this script run in the terminal), between two `stty -g` of the
# terminal. Unlike an interactive shell it puts nothing of the terminal
# back itself: what the program leaves is what the second `stty -g` sees.
# `then` is what it does when the job stops: nothing, kill it (SIGTERM, then
# SIGCONT so that it can act on it) or bring it back to the foreground.


@dataclass
class Ending:
    name: str
    act: object            # what the test does once the menu waits: keys to send, or a function
    status: int            # the job's status as a shell gives it: 128 + the signal that ended it
    faults: str = ""       # for the fault shim
    then: str = ""         # "", "kill" or "fg"
    shows: str = ""        # text the screen must show at the end
    script: bool = False   # the job is a script that runs the program (SCRIPT)
    last: bool = False     # `shows` ends the screen: nothing is shown after it
    stops: int = 1         # with then="fg": times it is stopped (Ctrl-Z) and brought back
    after: list = None     # with then="fg": what is typed once it is back, instead of editing


def kill_program(signal_number: int):
    def act(run) -> None:
        os.kill(int((run.work / "pid").read_text()), signal_number)
    return act


def kill_program_under_script(signal_number: int):
    """Kills the program that the job's script started, which shares the
    script's process group."""
    def act(run) -> None:
        script = int((run.work / "pid").read_text())
        children = Path(f"/proc/{script}/task/{script}/children")
        deadline = time.monotonic() + STEP_SECONDS
        while not children.read_text().split() and time.monotonic() < deadline:
            time.sleep(0.05)
        os.kill(int(children.read_text().split()[0]), signal_number)
    return act


# A script that runs the program and then goes on.
SCRIPT = ["sh", "-c", '"$@"; echo "the script goes on after $?"', "sh"]


ENDINGS = [
    Ending("choice_5", ["5", ENTER], 0),
    # Nothing shows for it, as the terminal's own editing shows nothing.
    Ending("ctrl_d_at_the_menu", [CTRL_D], 0, shows="\n선택:\n"),
    # The first read of the terminal fails: the failure starts the line
    # after the prompt.
    Ending("read_failure", [], 1, faults="read@1=EIO",
           shows=f"\n선택:\nemployees: {READ_FAILED}: Input/output error", last=True),
    # The first allocation after the first line is the program's: the copy
    # of the line kept for Up, here longer than a string holds in itself.
    Ending("memory_running_out", ["1 2 3 4", ENTER], 1, faults="alloc@1=NULL", shows=f"employees: {OUT_OF_MEMORY}"),
    Ending("ctrl_c", [Key("C-c")], 128 + signal.SIGINT),
    Ending("kill", kill_program(signal.SIGTERM), 128 + signal.SIGTERM),
    Ending("ctrl_z_then_kill", [Key("C-z")], 128 + signal.SIGTERM, then="kill"),
    # The program killed by its pid ends alone: the script that started it,
    # in the same process group, goes on.
    Ending("kill_ends_the_program_not_its_script", kill_program_under_script(signal.SIGTERM), 0,
           shows=f"the script goes on after {128 + signal.SIGTERM}", script=True),
    # Back in the foreground the editor takes the line up again: 5 goes in
    # before the 4 (the terminal's own editing would take Left for data),
    # 54 is no command, and 5 ends the run.
    Ending("ctrl_z_then_fg_and_editing_goes_on", [Key("C-z")], 0, then="fg", shows="선택: 54\n"),
    # Stopped and brought back twice in one line: the second Ctrl-Z finds
    # the terminal handed back, and editing goes on after it as well.
    Ending("ctrl_z_then_fg_twice", [Key("C-z")], 0, then="fg", stops=2, shows="선택: 54\n"),
    # Back in the foreground, Ctrl-C still puts the terminal back.
    Ending("ctrl_z_then_fg_then_ctrl_c", [Key("C-z")], 128 + signal.SIGINT, then="fg", after=[Key("C-c")]),
]


def job(work: Path, then: str, command: list) -> int:
    """Runs `command` as a foreground job on this terminal, `stty -g` before
    and after it in `work`; its pid in work/pid. Returns its status."""
    def stty(name: str) -> None:
        (work / name).write_bytes(subprocess.run(["stty", "-g"], capture_output=True).stdout)
    stty("before")
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)   # giving the terminal away and taking it back
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execvp(command[0], command)
    try:
        os.setpgid(pid, pid)   # as the child does: whichever comes first
    except PermissionError:
        pass                   # the child has run the program already, in its own group
    os.tcsetpgrp(0, pid)
    (work / "pid").write_text(str(pid))
    stops = 0
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            break
        # As a shell does: the job's line is left, and the terminal is the
        # shell's until the job is brought back, as it was before the job.
        stops += 1
        stty(f"stopped-{stops}")
        os.tcsetpgrp(0, os.getpgrp())
        print("\n[1]+  Stopped", flush=True)
        if then == "kill":
            os.kill(pid, signal.SIGTERM)
            os.kill(pid, signal.SIGCONT)
        elif then == "fg":
            print(Path(command[-1]).name, flush=True)
            os.tcsetpgrp(0, pid)
            os.kill(pid, signal.SIGCONT)
            # Back in raw mode, the editor reads keys again.
            deadline = time.monotonic() + STEP_SECONDS
            while termios.tcgetattr(0)[3] & termios.ICANON and time.monotonic() < deadline:
                time.sleep(0.05)
            (work / "resumed").touch()
    os.tcsetpgrp(0, os.getpgrp())
    stty("after")
    status = 128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    (work / "job-status").write_text(str(status))   # luit, between it and tmux, ends with a status of its own
    return status


def ending_check(case: Ending):
    def check(run) -> str:
        for leftover in ("before", "after", "pid", "resumed", "job-status",
                         *(path.name for path in run.work.glob("stopped-*"))):
            (run.work / leftover).unlink(missing_ok=True)
        command = [str(run.program)]
        if case.script:
            command = SCRIPT + command
        if case.faults:
            # The shim comes before a sanitizer's runtime, which must allow it.
            asan = run.settings.get("ASAN_OPTIONS", "")
            command = ["env", f"LD_PRELOAD={run.shim}", f"FAULT_SHIM_FAULTS={case.faults}",
                       f"ASAN_OPTIONS={asan + ':' if asan else ''}verify_asan_link_order=0", *command]
        terminal = run.terminal()
        try:
            terminal.start(" ".join(shlex.quote(word) for word in run.through_terminal([
                sys.executable, str(Path(__file__).resolve()), "--job", str(run.work), case.then or "-",
                *command])))
            if case.act:
                problem = session_shown(terminal, MENU_WAITING.decode("cp949"), STEP_SECONDS)
                if problem:
                    return f"before ending: {problem}"
            if callable(case.act):
                case.act(run)
            else:
                send(terminal, case.act)
            if case.then == "fg":
                for stop in range(case.stops):
                    deadline = time.monotonic() + STEP_SECONDS
                    while not (run.work / "resumed").exists() and time.monotonic() < deadline:
                        time.sleep(0.1)
                    (run.work / "resumed").unlink(missing_ok=True)
                    if stop + 1 < case.stops:
                        terminal.press("C-z")
                if case.after is not None:
                    send(terminal, case.after)
                else:
                    press(terminal, ["4", LEFT, "5", RIGHT])
                    press(terminal, ["5"])
            terminal.status()
            job_status = run.work / "job-status"
            status = int(job_status.read_text()) if job_status.exists() else None
            shown = "\n".join(terminal.screen())
        finally:
            terminal.stop()
        problems = []
        if status != case.status:
            problems.append(f"exit status {status}, expected {case.status}")
        before, after = run.work / "before", run.work / "after"
        if not after.exists():
            problems.append("no stty -g after the run")
        elif before.read_text() != after.read_text():
            problems.append(f"the terminal's settings changed:\n    before {before.read_text().strip()}\n"
                            f"    after  {after.read_text().strip()}")
        for stopped in sorted(run.work.glob("stopped-*")):
            if stopped.read_text() != before.read_text():
                problems.append(f"the terminal's settings while stopped ({stopped.name}) are not those before:\n"
                                f"    before  {before.read_text().strip()}\n    stopped {stopped.read_text().strip()}")
        if case.shows and case.shows not in shown + "\n":
            problems.append(f"the screen does not show {case.shows!r}; it ends {shown[-300:]!r}")
        elif case.last and not shown.rstrip().endswith(case.shows.rstrip()):
            problems.append(f"the screen should end with {case.shows!r}; it ends {shown[-300:]!r}")
        return "\n  ".join(problems)
    return check


# ---- Running ---------------------------------------------------------------


# The kinds of terminal: tmux's own, UTF-8, and a CP949 one staged by luit
# between tmux and the program, converting what the program writes from
# EUC-KR to UTF-8 and what tmux sends back.
UTF8_TERMINAL, CP949_TERMINAL = "utf-8", "cp949"
CP949_LOCALE = "ko_KR.EUC-KR"
LUIT = ["luit", "-encoding", "eucKR", "--"]


def why_no_cp949_terminal() -> str:
    """Why a CP949 terminal cannot be staged here, or an empty string."""
    if not shutil.which("luit"):
        return "luit is not installed (apt-get install luit)"
    if not locale_exists(CP949_LOCALE):
        return f"the locale {CP949_LOCALE} is missing (localedef -i ko_KR -f EUC-KR {CP949_LOCALE})"
    return ""


def typeable(case, kind: str) -> bool:
    """Whether every text of `case` can be typed at a terminal of `kind`:
    EUC-KR, which luit converts to, lacks the syllables CP949 added."""
    if kind == UTF8_TERMINAL:
        return True
    texts = [case.department, case.stored_name,
             *(key.text if isinstance(key, Paste) else key
               for key in case.department_keys + case.name_keys if isinstance(key, (str, Paste)))]
    # In CP949 a character of EUC-KR is ASCII or two bytes from 0xA1 up.
    return all(len(code) == 1 or min(code) >= 0xA1
               for text in texts for code in (character.encode("cp949") for character in text))


class Run:
    """A program, a work folder, a locale, a kind of terminal."""

    def __init__(self, program: Path, work: Path, shim: str, lang: str, terminal_type: str = TERMINAL_TYPE,
                 kind: str = UTF8_TERMINAL):
        self.program, self.work, self.shim, self.kind = program, work, shim, kind
        self.settings = {"LANG": lang, "TERM": terminal_type, "PATH": os.environ["PATH"],
                         # a sanitized build's settings, which CTest gives
                         **{name: os.environ[name] for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS")
                            if name in os.environ}}

    def terminal(self) -> Terminal:
        return Terminal(self.work, self.settings, SECONDS)

    def through_terminal(self, command: list) -> list:
        """`command` as the terminal of this kind runs it."""
        return LUIT + command if self.kind == CP949_TERMINAL else command

    def command(self) -> str:
        return " ".join(shlex.quote(word) for word in self.through_terminal([str(self.program)]))


def main() -> int:
    if sys.argv[1:2] == ["--job"]:   # in the terminal: the shell of a way of ending
        return job(Path(sys.argv[2]), sys.argv[3], sys.argv[4:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--shim", required=True, help="the fault-injecting library")
    parser.add_argument("--kind", choices=[UTF8_TERMINAL, CP949_TERMINAL], default=UTF8_TERMINAL,
                        help="the kind of terminal the cases run on")
    args = parser.parse_args()

    if not shutil.which("tmux"):
        print("skipped: tmux is not installed (apt-get install tmux)")
        return 77
    present = [name for name in LOCALES if locale_is_utf8(name)]
    if LOCALES[0] not in present:
        print(f"skipped: the locale {LOCALES[0]} is missing (localedef -i C -f UTF-8 {LOCALES[0]})")
        return 77

    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    program, shim = Path(args.program).resolve(), str(Path(args.shim).resolve())
    # (kind of terminal, locale): a UTF-8 one in each UTF-8 locale, or the
    # CP949 one.
    if args.kind == CP949_TERMINAL:
        why = why_no_cp949_terminal()
        if why:
            print(f"skipped: a CP949 terminal cannot be staged: {why}")
            return 77
        terminals = [(CP949_TERMINAL, CP949_LOCALE)]
    else:
        terminals = [(UTF8_TERMINAL, lang) for lang in present]
    cases = []
    for kind, lang in terminals:
        folder = work / lang
        folder.mkdir(parents=True)
        run = Run(program, folder, shim, lang, kind=kind)
        cases += [SimpleNamespace(name=f"{lang}/{c.name}", check=edited_check(c), run=run)
                  for c in EDITED if typeable(c, kind)]
        cases += [SimpleNamespace(name=f"{lang}/{c.name}", check=ending_check(c), run=run) for c in ENDINGS]
    # The keys: a table of each key with each terminal type (on a UTF-8
    # terminal, in the first locale).
    for kind, lang in terminals[:1]:
        for terminal_type in TERMINAL_TYPES:
            folder = work / "keys" / kind / terminal_type
            folder.mkdir(parents=True)
            run = Run(program, folder, shim, lang, terminal_type, kind)
            prefix = "" if kind == UTF8_TERMINAL else f"{kind}/"
            cases += [SimpleNamespace(name=f"{prefix}{terminal_type}/{c.name}", check=edited_check(c), run=run)
                      for c in KEYS if typeable(c, kind)]

    def run_case(case) -> str:
        try:
            return case.check(case.run)
        except (RuntimeError, OSError) as error:
            return f"{type(error).__name__}: {error}"
    status = run_all(cases, run_case)
    if status == 0 and args.kind == UTF8_TERMINAL and len(present) < len(LOCALES):
        missing = [name for name in LOCALES if name not in present]
        print(f"skipped in part: the locale {', '.join(missing)} is missing "
              "(localedef -i ko_KR -f UTF-8 ko_KR.UTF-8)")
        return 77
    return status


if __name__ == "__main__":
    sys.exit(main())
