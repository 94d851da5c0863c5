#!/usr/bin/env python3
"""Makes the Windows zip with cpack, unpacks it and runs it under Wine.

    windows_zip.py BUILD_DIR WORK_DIR      (WINEPREFIX names a started Wine)

1. The zip holds employees.exe, README.md and employees-cp949.cmd in one
   folder.
2. A session through the launcher over pipes reaches the program and comes
   back byte for byte, with nothing added: employees.exe runs from the
   unpacked folder alone, and the launcher leaves the bytes as they are.
3. The launcher on a Wine console (a pseudo-terminal), the console set to
   code page 437 before it, with Wine's cmd.exe standing in for the program:
   the stand-in must report code page 949, the launcher must end with the
   stand-in's exit status, and the console must be back at 437 afterwards.
   Wine has a console only on a terminal: over pipes chcp reports code page
   0 and cannot change it. (Nor can a real session be read on Wine's
   console: Wine's C runtime writes each byte as a character of its own
   rather than in the console's code page, which Windows does not do.)
"""

import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import CASES  # noqa: E402
from run_transcripts import difference  # noqa: E402

LAUNCHER = "employees-cp949.cmd"
CONTENTS = {"employees.exe", "README.md", LAUNCHER}
SECONDS = 60   # for each step; Wine starts a program in well under a second
SESSION = "answers_typed_ahead_on_the_choice_line"   # Hangul typed and shown


def run(command, **options):
    return subprocess.run(command, capture_output=True, timeout=SECONDS, **options)


def unpack(build: Path, work: Path) -> Path:
    """Makes the zip as a user would and unpacks it; returns its folder."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    packed = run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(work)])
    if packed.returncode != 0:
        sys.exit("FAIL cpack:\n" + packed.stdout.decode() + packed.stderr.decode())
    zips = list(work.glob("*.zip"))
    if len(zips) != 1:
        sys.exit(f"FAIL cpack made {[z.name for z in zips]}, not one zip")
    unpacked = work / "unpacked"
    unpacked.mkdir()
    run(["cmake", "-E", "tar", "xf", str(zips[0])], cwd=unpacked, check=True)
    folders = list(unpacked.iterdir())
    files = {p.name for p in folders[0].iterdir()} if len(folders) == 1 and folders[0].is_dir() else set()
    if files != CONTENTS:
        sys.exit(f"FAIL the zip holds {sorted(str(p.relative_to(unpacked)) for p in unpacked.rglob('*'))},"
                 f" not one folder with {sorted(CONTENTS)}")
    print(f"ok   {zips[0].name} holds {', '.join(sorted(CONTENTS))}")
    return folders[0]


def session_over_pipes(folder: Path) -> str:
    case = next(c for c in CASES if c.name == SESSION)
    typed, shown = case.typed.replace(b"\n", b"\r\n"), case.shown.replace(b"\n", b"\r\n")
    result = run(["wine", "cmd", "/c", LAUNCHER], input=typed, cwd=folder)
    problems = []
    if result.stdout != shown:
        problems.append("standard output differs:\n" + difference(shown, result.stdout))
    if result.stderr:
        problems.append("standard error:\n" + result.stderr.decode("cp949", errors="backslashreplace")[:4000])
    if result.returncode != case.status:
        problems.append(f"exit status {result.returncode}, expected {case.status}")
    return "\n".join(problems)


def on_a_console(command, folder: Path) -> bytes:
    """What a command shows on a pseudo-terminal, where Wine gives it a console."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(command, cwd=folder, stdin=terminal, stdout=terminal, stderr=terminal,
                               start_new_session=True)
    os.close(terminal)
    shown = b""
    deadline = time.monotonic() + SECONDS
    try:
        while time.monotonic() < deadline and select.select([controller], [], [], deadline - time.monotonic())[0]:
            try:
                chunk = os.read(controller, 65536)
            except OSError:   # every program on the terminal has ended
                break
            if not chunk:
                break
            shown += chunk
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        os.close(controller)
    return shown


def code_page_on_a_console(folder: Path) -> str:
    # Wine's cmd.exe as the program: run by the launcher, it reports the code
    # page and ends with status 3. The launcher runs in a cmd of its own, as
    # when it is opened from Explorer (`call` in Wine's cmd loses a batch
    # file's exit status).
    stand_in = folder.parent.parent / "stand-in"
    shutil.rmtree(stand_in, ignore_errors=True)
    shutil.copytree(folder, stand_in)
    shutil.copy(Path(os.environ["WINEPREFIX"]) / "drive_c/windows/system32/cmd.exe", stand_in / "employees.exe")
    (stand_in / "check.cmd").write_bytes(
        b"@echo off\r\n"
        b"chcp 437 >nul\r\n"
        b"cmd /c " + LAUNCHER.encode() + b' /c "chcp & exit 3"\r\n'
        b"echo launcher exit status %errorlevel%\r\n"
        b"chcp\r\n")
    shown = on_a_console(["wine", "cmd", "/c", "check.cmd"], stand_in)
    found = re.search(rb"code page: (\d+).*launcher exit status (\d+).*code page: (\d+)", shown, re.S)
    if not found:
        return f"the console showed {shown!r}"
    during, status, after = (n.decode() for n in found.groups())
    if (during, status, after) != ("949", "3", "437"):
        return (f"code page {during} during the run (expected 949), exit status {status}"
                f" (expected 3), code page {after} afterwards (expected 437)")
    return ""


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = unpack(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve())
    failed = 0
    for name, check in [("session_through_the_launcher_over_pipes", session_over_pipes),
                        ("launcher_sets_code_page_949_and_back_and_keeps_the_status", code_page_on_a_console)]:
        problem = check(folder)
        failed += bool(problem)
        print(f"FAIL {name}\n{problem}" if problem else f"ok   {name}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
