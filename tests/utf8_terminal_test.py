#!/usr/bin/env python3
"""The program on a terminal: UTF-8 or CP949, as its locale says.

    utf8_terminal_test.py PROGRAM --shim LIBFAULT_SHIM

When a standard stream is a terminal and the locale's character set is UTF-8
(here LC_ALL=C.UTF-8), the program converts by itself: what it prints reaches
the terminal as UTF-8, what is typed reaches it as CP949. Checked here, each
on a pseudo-terminal whose output settings are left as they come (so every
line end arrives as CR LF), with TERM=dumb: where standard input and output
are one terminal, the program's line editor (libedit) would otherwise read
the keyboard, and these cases are about the terminal's own line editing and
the bytes it delivers:

- output: a long session from a file whose names hold every double-byte
  character CP949 defines arrives as `iconv -f CP949 -t UTF-8` of the same
  session over a pipe, although some of the program's own writes end between
  the two bytes of a character (the shim's log of the pipe run proves it);
  lone lead bytes, undefined pairs, bytes CP949 never uses and control
  bytes (ESC, BEL, DEL, ...) show as '?' and the run goes on;
- input: a character typed one byte at a time, each read ending inside it
  (non-canonical mode), arrives whole; characters CP949 lacks and bytes that
  are not UTF-8 arrive as '?', and so does a character the input ends in;
  Hangul beyond the common syllables arrives intact;
- the failure line on a terminal's standard error shows as characters, and
  on a pipe it is CP949;
- the bytes pass unchanged to pipes (the transcript table in C.UTF-8) and to
  terminals whose locale says EUC-KR;
- which terminals get what, a session typed at each: UTF-8 where no locale
  is set, in C and POSIX, in C.UTF-8 and in a UTF-8 locale the system
  lacks; the bytes in ko_KR.EUC-KR (installed, where it is) and in a
  EUC-KR or CP949 locale the system lacks, and in a missing Latin-1 one;
  LC_ALL before LC_CTYPE before LANG, an empty one passed over;
- a CP949 terminal through the line editor (LANG=ko_KR.EUC-KR, TERM=screen),
  its keys written as CP949 bytes on a pseudo-terminal without IUTF8:
  Backspace and Left over the extended syllables EUC-KR lacks, Home, End
  and an unknown key; the trace and the table show what the keys made, and
  nothing reaches the terminal as UTF-8;
- through the line editor (TERM=screen), the typed names that are UTF-8
  reach the program as they do without it: the trace and the table show
  them. (libedit itself drops bytes that are no UTF-8.)

Every run has a deadline: reads of the terminal wait in select() until it,
and a program still running then is killed. Skipped (77) when the locale
C.UTF-8 or the C library's CP949 converter is missing, and after the other
checks when ko_KR.EUC-KR is.
"""

import argparse
import locale
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional, Sequence, Union

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from cases import row  # noqa: E402
from table import locale_exists, run_all  # noqa: E402
from transcript import ADD_ASKS, MENU, MENU_WAITING, READ_FAILED, added, cp949, listed, trace  # noqa: E402

UTF8 = "C.UTF-8"
KOREAN = "ko_KR.UTF-8"   # glibc has its messages in Korean
SECONDS = 20.0          # the most one run may take
KEY_PAUSE = 0.05        # between the bytes of a character typed slowly
NAME_PROMPT = ADD_ASKS[2]
CTRL_D = b"\x04"         # end of input on a terminal with default settings
CHARACTERS_PER_NAME = 100
IUTF8 = getattr(termios, "IUTF8", 0o40000)   # Linux's value; Python names it from 3.12 on

COMMAND: list = []      # the program, by its full path
SHIM = ""               # the shim's full path


class Failed(Exception):
    """What went wrong in a check, for its FAIL line."""


# ---- What the machine must have ----------------------------------------------

def missing() -> str:
    """Why the test cannot run here, or an empty string."""
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, UTF8)   # the C library's setlocale, as the program's
    except locale.Error:
        return f"the locale {UTF8} is missing"
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)
    if not shutil.which("iconv"):
        return "the iconv command is missing"
    probe = subprocess.run(["iconv", "-f", "CP949", "-t", "UTF-8"], input=b"", capture_output=True, timeout=10)
    if probe.returncode != 0:
        return "the C library's iconv cannot convert CP949"
    return ""


# ---- CP949 as the terminal shows it ------------------------------------------
# The expected terminal text comes from the iconv command, the same C library
# converter the program asks, never from Python's codec.

def iconv_to_utf8(data: bytes) -> bytes:
    converted = subprocess.run(["iconv", "-f", "CP949", "-t", "UTF-8"], input=data, capture_output=True,
                               timeout=SECONDS)
    if converted.returncode != 0:
        raise Failed("iconv cannot convert the expected text: " + converted.stderr.decode(errors="replace"))
    return converted.stdout


def on_terminal(data: bytes) -> bytes:
    """CP949 bytes as a UTF-8 terminal with default output settings gets them."""
    return iconv_to_utf8(data).replace(b"\n", b"\r\n")


def as_bytes_on_terminal(data: bytes) -> bytes:
    """CP949 bytes as a terminal that gets them unconverted shows them."""
    return data.replace(b"\n", b"\r\n")


_every_character: list = []


def every_character() -> list:
    """Every double-byte character CP949 defines, in order: the pairs of a
    lead byte (0x81 to 0xFE) and a trail byte that both Python's codec and
    the iconv command decode, to the same character."""
    if _every_character:
        return _every_character
    trails = [*range(0x41, 0x5B), *range(0x61, 0x7B), *range(0x81, 0xFF)]
    pairs = []
    for lead in range(0x81, 0xFF):
        for trail in trails:
            pair = bytes([lead, trail])
            try:
                pairs.append((pair, pair.decode("cp949")))
            except UnicodeDecodeError:
                pass
    # One pair a line; where iconv stops (it should not), the pair there is
    # left out and iconv goes on after it.
    kept, start = [], 0
    while start < len(pairs):
        lines = b"".join(pair + b"\n" for pair, _ in pairs[start:])
        converted = subprocess.run(["iconv", "-f", "CP949", "-t", "UTF-8"], input=lines, capture_output=True,
                                   timeout=SECONDS)
        decoded = converted.stdout.decode("utf-8").split("\n")[:-1]
        for (pair, text), by_iconv in zip(pairs[start:], decoded):
            if by_iconv == text:
                kept.append(pair)
        start += len(decoded) + 1 if converted.returncode != 0 else len(pairs)
    if len(kept) != len(pairs):
        print(f"note: iconv and Python's codec disagree on {len(pairs) - len(kept)} of {len(pairs)} "
              "CP949 characters; those are left out")
    _every_character.extend(kept)
    return _every_character


def inside_characters(data: bytes) -> set:
    """The offsets that fall between the two bytes of a character, cutting
    `data` from its start: a lead byte and a trail byte are one character."""
    inside, at = set(), 0
    while at < len(data):
        lead = 0x81 <= data[at] <= 0xFE
        if lead and at + 1 < len(data) and (0x41 <= data[at + 1] <= 0x5A or 0x61 <= data[at + 1] <= 0x7A
                                            or 0x81 <= data[at + 1] <= 0xFE):
            inside.add(at + 1)
            at += 2
        else:
            at += 1
    return inside


# ---- Running the program -----------------------------------------------------

TERMINAL, PIPE = "terminal", "pipe"


@dataclass
class Keys:
    """Typed on the terminal once it shows `after` last (if given), and
    `appears` anywhere since the keys before (if given: a line editor draws
    its prompt with the cursor's moves after it), and `pause` seconds have
    passed."""
    keys: bytes
    after: bytes = b""
    pause: float = 0.0
    appears: bytes = b""


@dataclass
class Ran:
    status: Union[int, str]   # the exit status, or why there is none
    terminal: bytes           # what the terminal received
    out: bytes = b""          # standard output, when a pipe
    err: bytes = b""          # standard error, when a pipe


# Without the line editor, which needs a terminal that can move the cursor.
NO_EDITOR = "dumb"
EDITOR = "screen"


def environment(lc_all: Union[str, dict], **more: str) -> dict:
    """`lc_all`: the value of LC_ALL, or the locale's variables to set, and
    no other (an empty dict: no locale set at all)."""
    if isinstance(lc_all, dict):
        others = {name: value for name, value in os.environ.items() if name not in ("LC_ALL", "LC_CTYPE", "LANG")}
        return {**others, **lc_all, "TERM": NO_EDITOR, **more}
    return {**os.environ, "LC_ALL": lc_all, "TERM": NO_EDITOR, **more}


def on_pty(command: list, lc_all: Union[str, dict], stdin: Union[bytes, int, str], stdout: str = TERMINAL,
           stderr: str = TERMINAL, typing: Sequence[Keys] = (), raw_keyboard: bool = False,
           terminal_type: str = NO_EDITOR, utf8_keyboard: bool = True) -> Ran:
    """Runs the program with some of its streams on one pseudo-terminal.
    `stdin`: bytes (a file holding them), a descriptor, or TERMINAL.
    `raw_keyboard`: non-canonical mode without echo (a read returns what has
    been typed, a byte or more); otherwise canonical mode without echo.
    `utf8_keyboard`: IUTF8, the kernel's erasing of whole UTF-8 characters;
    off, it erases a byte, as on a CP949 terminal."""
    controller, terminal = pty.openpty()
    attributes = termios.tcgetattr(terminal)
    attributes[3] &= ~termios.ECHO   # the terminal shows only what the program writes
    if utf8_keyboard:
        attributes[0] |= IUTF8
    else:
        attributes[0] &= ~IUTF8
    if raw_keyboard:
        attributes[3] &= ~termios.ICANON
        attributes[6][termios.VMIN], attributes[6][termios.VTIME] = 1, 0
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)

    with tempfile.TemporaryFile() as typed_file:
        if isinstance(stdin, bytes):
            typed_file.write(stdin)
            typed_file.seek(0)
            stdin = typed_file.fileno()
        elif stdin == TERMINAL:
            stdin = terminal
        process = subprocess.Popen(command, stdin=stdin,
                                   stdout=terminal if stdout == TERMINAL else subprocess.PIPE,
                                   stderr=terminal if stderr == TERMINAL else subprocess.PIPE,
                                   env=environment(lc_all, TERM=terminal_type))
    os.close(terminal)

    received = {controller: bytearray()}
    for pipe in (process.stdout, process.stderr):
        if pipe:
            received[pipe.fileno()] = bytearray()
    reading = set(received)
    pending = list(typing)
    deadline = time.monotonic() + SECONDS
    typing_at = None   # when the next keys go, once the terminal shows what they wait for
    typed_up_to = 0    # what the terminal had received when the keys before were typed
    status: Union[int, str] = ""
    while reading:
        now = time.monotonic()
        if now >= deadline:
            status = f"none: still running after {SECONDS:.0f} s"
            break
        if (pending and typing_at is None and received[controller].endswith(pending[0].after)
                and pending[0].appears in received[controller][typed_up_to:]):
            typing_at = now + pending[0].pause
        if typing_at is not None and now >= typing_at:
            os.write(controller, pending.pop(0).keys)
            typing_at = None
            typed_up_to = len(received[controller])
            continue
        wait = deadline - now if typing_at is None else min(deadline, typing_at) - now
        for descriptor in select.select(list(reading), [], [], max(0.0, wait))[0]:
            try:
                chunk = os.read(descriptor, 65536)
            except OSError:   # EIO: the program has ended and closed the terminal
                chunk = b""
            if chunk:
                received[descriptor] += chunk
            else:
                reading.discard(descriptor)
    if not status:
        try:
            status = process.wait(max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            status = f"none: still running after {SECONDS:.0f} s"
    if isinstance(status, str):
        process.kill()
        process.wait()
    ran = Ran(status, bytes(received[controller]),
              bytes(received[process.stdout.fileno()]) if stdout == PIPE else b"",
              bytes(received[process.stderr.fileno()]) if stderr == PIPE else b"")
    for pipe in (process.stdout, process.stderr):
        if pipe:
            pipe.close()
    os.close(controller)
    return ran


def over_pipes(command: list, typed: bytes, lc_all: str = "C", shim_log: Optional[Path] = None) -> Ran:
    """Runs the program with its input from `typed`, its output to pipes;
    under the shim, which logs every write of standard output, if `shim_log`."""
    more = {}
    if shim_log:
        asan = os.environ.get("ASAN_OPTIONS", "")
        more = {"LD_PRELOAD": SHIM, "FAULT_SHIM_LOG": str(shim_log),
                "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}
    try:
        done = subprocess.run(command, input=typed, capture_output=True, env=environment(lc_all, **more),
                              timeout=SECONDS)
    except subprocess.TimeoutExpired:
        raise Failed(f"the run over pipes did not end within {SECONDS:.0f} s")
    return Ran(done.returncode, b"", done.stdout, done.stderr)


# ---- Comparing ---------------------------------------------------------------

def difference(what: str, expected: bytes, received: bytes, encoding: str = "utf-8") -> str:
    """An empty string if equal, else where the two part, readably."""
    if expected == received:
        return ""
    at = next((i for i, (a, b) in enumerate(zip(expected, received)) if a != b), min(len(expected), len(received)))

    def around(data: bytes) -> str:
        return repr(data[max(0, at - 80):at + 80].decode(encoding, errors="backslashreplace"))
    return (f"{what} differs from byte {at} on ({len(expected)} bytes expected, {len(received)} received)\n"
            f"    expected: ...{around(expected)}\n    received: ...{around(received)}")


def problems(ran: Ran, status: int = 0, terminal: Optional[bytes] = None, out: Optional[bytes] = None,
             err: Optional[bytes] = None, terminal_encoding: str = "utf-8") -> str:
    """What differs from the expected run; streams given as None are not checked."""
    found = []
    if ran.status != status:
        found.append(f"exit status {ran.status}, expected {status}")
    for what, expected, received, encoding in (("the terminal", terminal, ran.terminal, terminal_encoding),
                                               ("standard output", out, ran.out, "cp949"),
                                               ("standard error", err, ran.err, "cp949")):
        if expected is not None:
            found.append(difference(what, expected, received, encoding))
    return "\n  ".join(problem for problem in found if problem)


# ---- Sessions ----------------------------------------------------------------

def session_of_every_character(shift: int) -> bytes:
    """Adds whose names hold every CP949 character, 100 to a name, then the
    list and 5. The departments are `shift` + 1 bytes long, which moves where
    the program's 64 KiB writes end."""
    characters = every_character()
    department = b"D" * (shift + 1)
    adds = [b"1 %d %s %s 1 2\n" % (number, department, b"".join(characters[at:at + CHARACTERS_PER_NAME]))
            for number, at in enumerate(range(0, len(characters), CHARACTERS_PER_NAME))]
    return b"".join(adds) + b"2\n5\n"


def write_ends(log: Path) -> list:
    """The offsets in standard output where the program's writes ended, from
    the shim's log ("write N RESULT" a line)."""
    ends, total = [], 0
    for line in log.read_text().splitlines():
        kind, _, result = line.split()[:3]
        if kind == "write" and int(result) > 0:
            total += int(result)
            ends.append(total)
    return ends


_long_session: list = []


def long_session() -> tuple:
    """(typed, what a pipe gets) for the first session of every character in
    which one of the program's writes ends inside a character: the shift of
    the departments is tried from 0 up until one does."""
    if _long_session:
        return tuple(_long_session)
    with tempfile.TemporaryDirectory() as folder:
        log = Path(folder) / "shim.log"
        for shift in range(16):
            typed = session_of_every_character(shift)
            ran = over_pipes(COMMAND, typed, shim_log=log)
            if ran.status != 0 or ran.err:
                raise Failed(f"the session over pipes: exit status {ran.status}, standard error {ran.err!r}")
            ends = write_ends(log)
            if not ends or ends[-1] != len(ran.out):
                raise Failed(f"the shim logged writes of {ends[-1] if ends else 0} bytes, the pipe got "
                             f"{len(ran.out)}: is the shim loaded?")
            if set(ends[:-1]) & inside_characters(ran.out):
                _long_session.extend((typed, ran.out))
                return typed, ran.out
    raise Failed("no write of the program ended inside a character, with departments of 1 to 16 bytes")


# ---- Checks ------------------------------------------------------------------
# Each returns what went wrong, or an empty string; a Failed raised on the way
# says the same.

@dataclass
class Check:
    name: str
    run: Callable[[], str]


def long_session_arrives_as_utf8_of_its_pipe_transcript() -> str:
    typed, piped = long_session()
    ran = on_pty(COMMAND, UTF8, typed)
    return problems(ran, terminal=on_terminal(piped))


def long_session_arrives_as_utf8_in(lc_all: str) -> Callable[[], str]:
    def check() -> str:
        typed, piped = long_session()
        ran = on_pty(COMMAND, lc_all, typed)
        return problems(ran, terminal=on_terminal(piped))
    return check


def long_session_reaches_a_bytes_terminal_unchanged(lc_all: str) -> Callable[[], str]:
    def check() -> str:
        typed, piped = long_session()
        ran = on_pty(COMMAND, lc_all, typed)
        return problems(ran, terminal=as_bytes_on_terminal(piped), terminal_encoding="cp949")
    return check


# Names from a file shown on a UTF-8 terminal: the raw bytes of the name and
# how they show. Every other byte of the session is an ordinary character.
@dataclass
class Shown:
    name: str
    raw: bytes
    shows: str


SHOWN = [
    # 0x5B is no trail byte: the lead byte is a character alone, and '[' is itself.
    Shown("lone_lead_byte_before_ascii_shows_as_question_mark", b"\x81[x", "?[x"),
    # A lead byte before the line end (the trace) or a blank (the row).
    Shown("lead_byte_ending_a_word_shows_as_question_mark", b"x\xb0", "x?"),
    # A pair CP949 leaves undefined (its user-defined area) is one '?'.
    Shown("undefined_pair_shows_as_one_question_mark", b"a\xc9\xa1b", "a?b"),
    Shown("bytes_cp949_never_uses_show_as_question_marks", b"\x80A\xff", "?A?"),
    # Control bytes in a name from a file would clear the screen, retitle
    # the window and make the terminal answer into the program's input (or
    # the shell's, once it ends): each shows as '?'.
    Shown("control_bytes_show_as_question_marks", b"\x1b[2J\x1b]0;t\x07\x1b[6n\x1b[c\x01\x7f", "?[2J?]0;t??[6n?[c??"),
]


def shown_check(case: Shown) -> Callable[[], str]:
    def check() -> str:
        typed = b"1 7 D " + case.raw + b" 1 2\n2\n5\n"
        ran = on_pty(COMMAND, UTF8, typed)
        # The transcript is cut where the name goes: the pieces between are
        # ordinary text, and the name shows as said.
        marker = b"@NAME@"
        transcript = (MENU + added(marker, 7, "D", 1, 2) + MENU + listed(row("@NAME@", 7, "D", 1, 2)) + MENU)
        transcript = transcript.replace(b"strlen(name) : %d" % len(marker), b"strlen(name) : %d" % len(case.raw))
        shows = case.shows.encode("utf-8")
        expected = shows.join(on_terminal(piece) for piece in transcript.split(marker))
        return problems(ran, terminal=expected)
    return check


# Names typed on a UTF-8 terminal (canonical mode): the keys, and what the
# program must have read.
@dataclass
class Typed:
    name: str
    keys: bytes
    arrives: str
    utf8: bool = True   # the keys are UTF-8, and reach the program the same through the editor


TYPED = [
    Typed("character_cp949_lacks_arrives_as_one_question_mark", "café".encode(), "caf?"),
    Typed("emoji_arrives_as_one_question_mark", "a\U0001F600b".encode(), "a?b"),
    Typed("stray_ff_byte_arrives_as_one_question_mark", b"a\xffb", "a?b", utf8=False),
    Typed("lone_continuation_byte_arrives_as_one_question_mark", b"a\x80b", "a?b", utf8=False),
    Typed("cut_off_character_arrives_as_a_question_mark_a_byte", b"a\xe4\xb8b", "a??b", utf8=False),
    # Their trail bytes in CP949 are ASCII letters.
    Typed("hangul_beyond_the_common_syllables_arrives_whole", "뷁똠".encode(), "뷁똠"),
]


def typed_session(name: bytes) -> bytes:
    return "1\n123\n영업\n".encode() + name + "\n3\n40\n2\n5\n".encode()


def typed_transcript(name: str) -> bytes:
    return MENU + added(name, 123, "영업", 3, 40) + MENU + listed(row(name, 123, "영업", 3, 40)) + MENU


def typed_check(case: Typed) -> Callable[[], str]:
    def check() -> str:
        ran = on_pty(COMMAND, UTF8, TERMINAL, typing=[Keys(typed_session(case.keys))])
        return problems(ran, terminal=on_terminal(typed_transcript(case.arrives)))
    return check


def edited_check(case: Typed) -> Callable[[], str]:
    """The same session through the line editor: what libedit draws is its
    own business (line_editor_tmux_test.py reads the screen), but the trace
    and the table must show the name as the program received it."""
    def check() -> str:
        ran = on_pty(COMMAND, UTF8, TERMINAL, typing=[Keys(typed_session(case.keys))], terminal_type=EDITOR)
        found = [problems(ran), *record_problems(ran, case.arrives, on_terminal, "utf-8")]
        return "\n  ".join(problem for problem in found if problem)
    return check


def record_problems(ran: Ran, name: str, shown: Callable[[bytes], bytes], encoding: str) -> list:
    """What is wrong if the trace and the table on the terminal do not show
    the record of `name` (123, 영업, 3, 40), the program's bytes put on the
    terminal by `shown`."""
    found = []
    for what, part in (("trace", trace(name, 123, "영업", 3, 40)), ("table", listed(row(name, 123, "영업", 3, 40)))):
        if shown(part) not in ran.terminal:
            found.append(f"the {what} does not show {name!r}: the terminal got "
                         f"{ran.terminal[-600:].decode(encoding, errors='backslashreplace')!r}")
    return found


def character_split_between_reads_arrives_whole() -> str:
    """Non-canonical mode: the name is typed a byte at a time once its prompt
    shows, so the program's reads end inside its characters."""
    name = "홍길동뷁"
    before, after = typed_session(b"@").split(b"@")
    slowly = [Keys(bytes([byte]), after=on_terminal(NAME_PROMPT) if at == 0 else b"", pause=KEY_PAUSE)
              for at, byte in enumerate(name.encode())]
    ran = on_pty(COMMAND, UTF8, TERMINAL, typing=[Keys(before), *slowly, Keys(after)], raw_keyboard=True)
    return problems(ran, terminal=on_terminal(typed_transcript(name)))


def character_unfinished_at_end_of_input_arrives_as_one_question_mark() -> str:
    """Ctrl-D twice after the first two of the three bytes of '한': the first
    sends the part-typed line, the second ends the input. The add then ends
    with its missing answers 0, as over a pipe."""
    keys = "1\n123\n영업\nab".encode() + "한".encode()[:2] + CTRL_D * 2
    ran = on_pty(COMMAND, UTF8, TERMINAL, typing=[Keys(keys)])
    return problems(ran, terminal=on_terminal(MENU + added("ab?", 123, "영업", 0, 0) + MENU))


FAILURE_LINE = cp949("employees: ", READ_FAILED, ": Is a directory\n")


def with_directory_as_input(run: Callable[[int], Ran]) -> Ran:
    directory = os.open("/", os.O_RDONLY)
    try:
        return run(directory)
    finally:
        os.close(directory)


def failure_on_terminal_shows_as_characters() -> str:
    ran = with_directory_as_input(lambda stdin: on_pty(COMMAND, UTF8, stdin, stdout=PIPE))
    expected = f"employees: {READ_FAILED}: Is a directory\r\n".encode("utf-8")
    return problems(ran, status=1, terminal=expected, out=MENU_WAITING)


def failure_in_korean_locale_gives_the_c_librarys_english_reason() -> str:
    """Only LC_CTYPE is taken from the locale: in ko_KR.UTF-8, whose messages
    glibc has in Korean (package libc-l10n), the reason stays the English
    that the README and the failure tables show. Where the machine lacks the
    locale (CI makes it) the program cannot be told apart, and this passes."""
    try:
        locale.setlocale(locale.LC_ALL, KOREAN)
    except locale.Error:
        return ""
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    ran = with_directory_as_input(lambda stdin: on_pty(COMMAND, KOREAN, stdin, stdout=PIPE))
    expected = f"employees: {READ_FAILED}: Is a directory\r\n".encode("utf-8")
    return problems(ran, status=1, terminal=expected, out=MENU_WAITING)


def failure_on_pipe_is_cp949() -> str:
    ran = with_directory_as_input(lambda stdin: on_pty(COMMAND, UTF8, stdin, stderr=PIPE))
    return problems(ran, status=1, terminal=on_terminal(MENU_WAITING), err=FAILURE_LINE)


def failure_after_a_prompt_starts_a_line_of_its_own(lc_all: str, utf8: bool) -> Callable[[], str]:
    """Standard output and standard error on one terminal: the menu's prompt
    left the line open, and the failure line starts on the next, as the
    terminal's characters (UTF-8) or the bytes (CP949)."""
    def check() -> str:
        ran = with_directory_as_input(lambda stdin: on_pty(COMMAND, lc_all, stdin))
        shown = MENU_WAITING + b"\n" + FAILURE_LINE
        expected = on_terminal(shown) if utf8 else as_bytes_on_terminal(shown)
        return problems(ran, status=1, terminal=expected, terminal_encoding="utf-8" if utf8 else "cp949")
    return check


def transcript_table_over_pipes_in_utf8_locale() -> str:
    """The whole transcript table over pipes with LC_ALL=C.UTF-8: bytes as ever."""
    try:
        done = subprocess.run([sys.executable, str(HERE / "run_transcripts.py"), *COMMAND], capture_output=True,
                              env=environment(UTF8), timeout=120)
    except subprocess.TimeoutExpired:
        return "the transcript table did not finish within 120 s"
    if done.returncode == 0:
        return ""
    failures = [line for line in done.stdout.decode(errors="replace").splitlines() if line.startswith("FAIL")]
    return (f"run_transcripts.py ended with {done.returncode}: {', '.join(failures[:10])}\n"
            + done.stdout.decode(errors="replace")[-3000:])


# ---- Which terminals get what -------------------------------------------------
# A session typed at the terminal (TERM=dumb: the terminal edits lines) in
# each locale: a UTF-8 terminal is shown UTF-8 and types it; a CP949 one
# gets the bytes and types them, as does one whose character set the
# program cannot speak for.

@dataclass
class LocaleRow:
    name: str
    settings: dict          # LC_ALL, LC_CTYPE and LANG: these, and no other
    utf8: bool              # else the bytes as they are
    installed: str = ""     # a locale the row is about having (left out where missing)


LOCALE_ROWS = [
    LocaleRow("unset", {}, True),
    LocaleRow("c", {"LANG": "C"}, True),
    LocaleRow("posix", {"LC_ALL": "POSIX"}, True),
    LocaleRow("c_utf8", {"LANG": UTF8}, True),
    # Locales no system here makes (glibc has no ko_KP); the name is taken
    # at its word.
    LocaleRow("missing_utf8_locale", {"LANG": "ja_JP.UTF-8"}, True),
    LocaleRow("euc_kr_installed", {"LANG": "ko_KR.EUC-KR"}, False, installed="ko_KR.EUC-KR"),
    LocaleRow("euc_kr_missing", {"LANG": "ko_KP.EUC-KR"}, False),
    LocaleRow("cp949", {"LANG": "ko_KR.CP949"}, False),
    LocaleRow("lc_all_before_lang", {"LC_ALL": "ko_KR.CP949", "LANG": UTF8}, False),
    LocaleRow("empty_lc_all_passed_over", {"LC_ALL": "", "LANG": "ko_KR.CP949"}, False),
    LocaleRow("lc_ctype_before_lang", {"LC_CTYPE": "C", "LANG": "ko_KR.CP949"}, True),
    LocaleRow("missing_latin1", {"LANG": "de_DE.ISO-8859-1"}, False),
]


def locale_check(case: LocaleRow) -> Callable[[], str]:
    def check() -> str:
        name = "한글"
        typed = typed_session(name.encode("utf-8"))
        expected = typed_transcript(name)
        if case.utf8:
            ran = on_pty(COMMAND, case.settings, TERMINAL, typing=[Keys(typed)])
            return problems(ran, terminal=on_terminal(expected))
        ran = on_pty(COMMAND, case.settings, TERMINAL, typing=[Keys(utf8_to_cp949(typed))], utf8_keyboard=False)
        return problems(ran, terminal=as_bytes_on_terminal(expected), terminal_encoding="cp949")
    return check


def utf8_to_cp949(data: bytes) -> bytes:
    return data.decode("utf-8").encode("cp949")


# Answers typed at a CP949 terminal (LANG=ko_KR.EUC-KR, whether or not the
# system has it) through the line editor (TERM=screen), on a pseudo-terminal
# whose kernel would erase a byte at a time (no IUTF8): the keys are CP949
# bytes, the extended syllables EUC-KR lacks included. The trace (its
# strlen(name) too) and the table must show what the keys made, as CP949;
# nothing reaches the terminal as UTF-8.

@dataclass
class Cp949Edited:
    name: str
    keys: bytes      # at the name's prompt
    stored: str


BACKSPACE_KEY, LEFT_KEY = b"\x7f", b"\x1b[D"
CP949_EDITED = [
    Cp949Edited("backspace_erases_an_extended_syllable_whole", cp949("가똠") + BACKSPACE_KEY + b"Z", "가Z"),
    Cp949Edited("backspace_and_left_between_extended_syllables",
                cp949("똠햏") + BACKSPACE_KEY + cp949("뷁") + LEFT_KEY + cp949("가"), "똠가뷁"),
    Cp949Edited("home_and_end_keys", cp949("나다") + b"\x1b[H" + cp949("가") + b"\x1bOF" + cp949("라"), "가나다라"),
    Cp949Edited("unknown_key_does_nothing", cp949("가나") + b"\x1b[15~\x1b[99;5z" + cp949("다"), "가나다"),
]


def cp949_edited_check(case: Cp949Edited) -> Callable[[], str]:
    """Each answer is typed once its prompt shows: the editor has the
    terminal then. Typed ahead, the answers would meet the kernel's own line
    editing, which erases a byte at a time."""
    def check() -> str:
        answers = [("선택", b"1"), ("주민번호", b"123"), ("부서", cp949("영업")), ("이름", case.keys),
                   ("호봉", b"3"), ("근무시간", b"40"), ("선택", b"2"), ("선택", b"5")]
        typing = [Keys(keys + b"\n", appears=cp949(prompt)) for prompt, keys in answers]
        ran = on_pty(COMMAND, {"LANG": "ko_KR.EUC-KR"}, TERMINAL, typing=typing, terminal_type=EDITOR,
                     utf8_keyboard=False)
        found = [problems(ran), *record_problems(ran, case.stored, as_bytes_on_terminal, "cp949")]
        for character in set(case.stored + "영업이름") - set("Z"):
            if character.encode("utf-8") in ran.terminal:
                found.append(f"{character!r} reached the terminal as UTF-8")
        return "\n  ".join(problem for problem in found if problem)
    return check


def checks() -> list:
    return [
        # Output, converted.
        Check("long_session_of_every_character_arrives_as_utf8_of_its_pipe_transcript",
              long_session_arrives_as_utf8_of_its_pipe_transcript),
        *(Check(case.name, shown_check(case)) for case in SHOWN),
        # Input, converted.
        Check("character_split_between_reads_arrives_whole", character_split_between_reads_arrives_whole),
        *(Check(case.name, typed_check(case)) for case in TYPED),
        *(Check(f"{case.name}_through_the_editor", edited_check(case)) for case in TYPED if case.utf8),
        Check("character_unfinished_at_end_of_input_arrives_as_one_question_mark",
              character_unfinished_at_end_of_input_arrives_as_one_question_mark),
        # The failure line.
        Check("failure_on_terminal_stderr_shows_as_characters", failure_on_terminal_shows_as_characters),
        Check("failure_on_piped_stderr_is_cp949", failure_on_pipe_is_cp949),
        Check("failure_after_a_prompt_on_a_utf8_terminal_starts_a_line_of_its_own",
              failure_after_a_prompt_starts_a_line_of_its_own(UTF8, utf8=True)),
        Check("failure_after_a_prompt_on_a_cp949_terminal_starts_a_line_of_its_own",
              failure_after_a_prompt_starts_a_line_of_its_own("ko_KR.EUC-KR", utf8=False)),
        Check("failure_in_korean_locale_gives_the_c_librarys_english_reason",
              failure_in_korean_locale_gives_the_c_librarys_english_reason),
        # Bytes, unchanged.
        Check("transcript_table_over_pipes_in_utf8_locale_is_bytes", transcript_table_over_pipes_in_utf8_locale),
        Check("terminal_in_euc_kr_locale_gets_the_bytes",
              long_session_reaches_a_bytes_terminal_unchanged("ko_KR.EUC-KR")),
        Check("terminal_in_c_locale_gets_utf8", long_session_arrives_as_utf8_in("C")),
        # What a terminal gets, by its locale.
        *(Check(f"locale_{case.name}", locale_check(case)) for case in LOCALE_ROWS
          if not case.installed or locale_exists(case.installed)),
        # A CP949 terminal, edited.
        *(Check(f"cp949_terminal_{case.name}", cp949_edited_check(case)) for case in CP949_EDITED),
    ]


def main() -> int:
    global COMMAND, SHIM
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--shim", required=True, help="the fault-injecting library, here only logging writes")
    args = parser.parse_args()
    COMMAND = [str(Path(args.program).resolve())]
    SHIM = str(Path(args.shim).resolve())
    reason = missing()
    if reason:
        print(f"skipped: {reason}")
        return 77

    def run(check: Check) -> str:
        try:
            return check.run()
        except Failed as failure:
            return str(failure)
    status = run_all(checks(), run)
    absent = [case.installed for case in LOCALE_ROWS if case.installed and not locale_exists(case.installed)]
    if status == 0 and absent:
        print(f"skipped in part: the locale {', '.join(absent)} is missing (localedef -i ko_KR -f EUC-KR {absent[0]})")
        return 77
    return status


if __name__ == "__main__":
    sys.exit(main())
