#!/usr/bin/env python3
"""Makes the Windows zip with cpack, unpacks it and runs it under Wine.

    windows_zip.py BUILD_DIR WORK_DIR      (WINEPREFIX names a started Wine)

1. The zip, employees-windows.zip, holds employees.exe, README.md and
   LICENSE in one folder, and employees-windows.zip.sha256 beside it gives
   its SHA-256 as sha256sum writes it.
2. A session over pipes, employees.exe started in the unpacked folder, comes
   back byte for byte, with nothing added: the program runs from that folder
   alone.
3. Started on a console (a pseudo-terminal, where Wine gives it one) at code
   page 437, as on an English Windows, the unpacked program shows its menu
   as Hangul, takes the choice 5 and ends with status 0: nothing to set up
   first.
"""

import hashlib
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import time
import tty
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import CASES  # noqa: E402
from run_transcripts import difference  # noqa: E402

NAME = "employees-windows.zip"
CONTENTS = {"employees.exe", "README.md", "LICENSE"}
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
    if [z.name for z in zips] != [NAME]:
        sys.exit(f"FAIL cpack made {[z.name for z in zips]}, not {NAME}")
    checksum = work / f"{NAME}.sha256"
    expected = f"{hashlib.sha256(zips[0].read_bytes()).hexdigest()}  {NAME}"
    if not checksum.exists() or checksum.read_text().strip() != expected:
        sys.exit(f"FAIL {checksum.name} should say {expected!r}; it "
                 + (f"says {checksum.read_text()!r}" if checksum.exists() else "is missing"))
    unpacked = work / "unpacked"
    unpacked.mkdir()
    run(["cmake", "-E", "tar", "xf", str(zips[0])], cwd=unpacked, check=True)
    folders = list(unpacked.iterdir())
    files = {p.name for p in folders[0].iterdir()} if len(folders) == 1 and folders[0].is_dir() else set()
    if files != CONTENTS:
        sys.exit(f"FAIL the zip holds {sorted(str(p.relative_to(unpacked)) for p in unpacked.rglob('*'))},"
                 f" not one folder with {sorted(CONTENTS)}")
    print(f"ok   {NAME} holds {', '.join(sorted(CONTENTS))}; {checksum.name} beside it")
    return folders[0]


def session_over_pipes(folder: Path) -> str:
    case = next(c for c in CASES if c.name == SESSION)
    typed, shown = case.typed.replace(b"\n", b"\r\n"), case.shown.replace(b"\n", b"\r\n")
    result = run(["wine", "employees.exe"], input=typed, cwd=folder)
    problems = []
    if result.stdout != shown:
        problems.append("standard output differs:\n" + difference(shown, result.stdout))
    if result.stderr:
        problems.append("standard error:\n" + result.stderr.decode("cp949", errors="backslashreplace")[:4000])
    if result.returncode != case.status:
        problems.append(f"exit status {result.returncode}, expected {case.status}")
    return "\n".join(problems)


def on_a_console(folder: Path) -> str:
    """Runs the program on a pseudo-terminal, where Wine gives it a console
    (code page 437 in the C.UTF-8 locale), and types 5 once the menu shows."""
    menu = "메뉴".encode()   # as the console draws it on a UTF-8 terminal
    controller, terminal = pty.openpty()
    # Raw from the start, as Wine's console sets it only once it runs: a CR
    # typed before would reach it as LF, which it does not take for Enter.
    tty.setraw(terminal)
    process = subprocess.Popen(["wine", "employees.exe"], cwd=folder, stdin=terminal, stdout=terminal,
                               stderr=terminal, start_new_session=True, env=dict(os.environ, LANG="C.UTF-8"))
    os.close(terminal)
    shown = b""
    deadline = time.monotonic() + SECONDS
    try:
        while time.monotonic() < deadline and select.select([controller], [], [], deadline - time.monotonic())[0]:
            try:
                chunk = os.read(controller, 65536)
            except OSError:   # the program and its console have ended
                break
            if not chunk:
                break
            if menu not in shown and menu in shown + chunk:
                os.write(controller, b"5\r")
            shown += chunk
        status = process.wait(timeout=SECONDS)
    except subprocess.TimeoutExpired:
        status = None
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        os.close(controller)
    if menu not in shown or "선택:".encode() not in shown or status != 0:
        return f"exit status {status} (expected 0); the console showed {shown[:400]!r}"
    return ""


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = unpack(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve())
    failed = 0
    for name, check in [("session_over_pipes_from_the_unpacked_folder", session_over_pipes),
                        ("menu_shows_as_hangul_on_a_console_at_code_page_437", on_a_console)]:
        problem = check(folder)
        failed += bool(problem)
        print(f"FAIL {name}\n{problem}" if problem else f"ok   {name}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
