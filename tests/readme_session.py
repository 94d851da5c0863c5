#!/usr/bin/env python3
"""Checks that each session README.md shows at a terminal is what the
program prints.

    readme_session.py PROGRAM README

A session is a fenced block that opens with a line `$ employees ...` (the
command typed at the shell) and closes with the line `$` (the shell's
prompt again). A line that starts with one of the program's prompts holds
the answer typed after it. The command runs with PROGRAM first on PATH and
the answers on its standard input, one a line. What it prints, decoded from
CP949, must be the block once each answer is put after its prompt with the
line end that the terminal shows for Enter: so the empty line under an
answered prompt is the program's own line end, and a pipe shows none. The
run must end with status 0 and print nothing on standard error.

The README must show at least one session.
"""

import difflib
import os
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from transcript import ADD_ASKS, MENU_WAITING, REMOVE_PROMPT  # noqa: E402

SECONDS = 60
# Every prompt the program waits after, as text: the choice, the add's five
# and the delete's.
PROMPTS = [p.decode("cp949") for p in (MENU_WAITING.split(b"\n")[-1], *ADD_ASKS, REMOVE_PROMPT)]
# The longest first, so that a prompt another one starts with is not taken
# for it.
PROMPTS.sort(key=len, reverse=True)


def sessions(readme: str) -> list:
    """(command, the lines between the command and the closing `$`) of each
    session block."""
    blocks = re.findall(r"^```[a-z]*\n(.*?)^```$", readme, re.M | re.S)
    found = []
    for block in blocks:
        lines = block.splitlines()
        if lines and lines[0].startswith("$ employees") and lines[-1] == "$":
            found.append((lines[0][2:], lines[1:-1]))
    return found


def prompt_at(text: str, position: int):
    return next((p for p in PROMPTS if text.startswith(p, position)), None)


def answers_in(lines: list) -> list:
    answers = []
    for line in lines:
        prompt = prompt_at(line, 0)
        if prompt:
            answers.append(line[len(prompt):])
    return answers


def at_a_terminal(printed: str, answers: list) -> str:
    """What a terminal shows of the printed text with the answers typed: each
    answer and the echoed line end after its prompt. A prompt starts a line,
    or follows the prompt before it (a pipe shows the add's five on one)."""
    shown = []
    position, after_prompt, left = 0, False, list(answers)
    while position < len(printed):
        starts_line = position == 0 or printed[position - 1] == "\n" or after_prompt
        prompt = prompt_at(printed, position) if starts_line and left else None
        if prompt:
            shown.append(prompt + left.pop(0) + "\n")
            position += len(prompt)
        else:
            shown.append(printed[position])
            position += 1
        after_prompt = bool(prompt)
    return "".join(shown)


def check(command: str, lines: list, program: Path) -> str:
    answers = answers_in(lines)
    typed = "".join(answer + "\n" for answer in answers).encode("cp949")
    path = f"{program.parent}{os.pathsep}{os.environ.get('PATH', '')}"
    ran = subprocess.run(["sh", "-c", command], input=typed, capture_output=True, timeout=SECONDS,
                         env=dict(os.environ, PATH=path))
    shown = at_a_terminal(ran.stdout.decode("cp949", errors="replace"), answers)
    expected = "".join(line + "\n" for line in lines)
    if ran.returncode == 0 and not ran.stderr and shown == expected:
        return ""
    difference = difflib.unified_diff(expected.splitlines(keepends=True), shown.splitlines(keepends=True),
                                      "README", "the program at a terminal", n=2)
    return (f"$ {command} with the answers {answers}: exit status {ran.returncode}, "
            f"standard error {ran.stderr.decode(errors='replace')!r}\n" + "".join(difference))


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program, readme = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    found = sessions(readme.read_text(encoding="utf-8"))
    if not found:
        print(f"FAIL {readme} shows no session (a block from '$ employees' to '$')")
        return 1
    failed = 0
    for command, lines in found:
        problem = check(command, lines, program)
        failed += bool(problem)
        print(f"FAIL {command}\n{problem}" if problem else f"ok   $ {command} ({len(lines)} lines)", flush=True)
    print(f"{len(found) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
