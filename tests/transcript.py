"""Pieces of the program's console text, for writing transcripts readably.

Cases are written in UTF-8 and compared as the CP949 bytes the program
really reads and writes. Every helper returns bytes; `cp949` accepts text or
bytes, so a case can mix readable Hangul with raw bytes (a lone lead byte,
a NUL) where it needs to.
"""

from dataclasses import dataclass
from typing import Union

Text = Union[str, bytes]


def cp949(*parts: Text) -> bytes:
    return b"".join(p if isinstance(p, bytes) else p.encode("cp949") for p in parts)


class Stream:
    """Standard input too large to hold at once: `parts`, each (bytes, times),
    made as they are sent."""

    def __init__(self, *parts: "tuple[bytes, int]"):
        self.parts = parts

    def chunks(self):
        for data, times in self.parts:
            for _ in range(times):
                yield data


@dataclass
class Case:
    name: str                      # the behaviour the case pins down
    typed: Union[bytes, Stream]    # standard input, whole
    shown: bytes                   # standard output, whole
    status: int = 0
    platform: str = "any"   # or "posix", or "windows" where the two differ
    arguments: tuple = ()   # the command line after the program's name
    errors: bytes = b""     # standard error, whole


def case(name: str, typed: Text, *shown: Text, status: int = 0, arguments: tuple = (), errors: Text = b"",
         platform: str = "any") -> Case:
    return Case(name, cp949(typed), cp949(*shown), status, platform, arguments, cp949(errors))


# The menu and the choice prompt, with the line end written after the choice
# is read. Every pass starts with it.
MENU = cp949("메뉴\n1.추가   2.보기   3.삭제   5.종료\n선택: \n")
# The menu and the prompt alone: what a person sees while the program waits.
MENU_WAITING = MENU[:-1]
# The empty line that ends every pass but the last.
PASS_END = b"\n"
# The five prompts of the add command, in the order it asks: number,
# department, name, pay step, hours. They have no line ends of their own (the
# answers come from standard input, not the output); one line end follows the
# last answer.
ADD_ASKS = tuple(cp949(prompt) for prompt in ("주민번호 ", "부서     ", "이름     ", "호봉     ", "근무시간 "))
ADD_PROMPTS = b"".join(ADD_ASKS) + b"\n"
HEADING = cp949("이름    주민 번호    부서     근무시간\n")
REMOVE_PROMPT = cp949("찾을 주민번호 ")
REMOVED = cp949("찾아서 삭제했습니다.\n")
SEARCHED = cp949("검색완료.\n")

# What failed, as the line on standard error names it (before the system's
# reason); text, for on a UTF-8 terminal the line shows as UTF-8.
WRITE_FAILED = "표준 출력에 쓰지 못했습니다"
READ_FAILED = "표준 입력을 읽지 못했습니다"
OUT_OF_MEMORY = "메모리가 부족합니다"


def trace(name: Text, idnum: int, department: Text, pay_step: int, work_time: int) -> bytes:
    """The nine lines a new record prints (texts cut at their first NUL)."""
    name_bytes = cp949(name).split(b"\0")[0]
    department_bytes = cp949(department).split(b"\0")[0]
    return cp949(
        f"고용 노동자 이름 생성 strlen(name) : {len(name_bytes)}\n",
        "m_employeeName 변수 초기화\n",
        "고용 노동자 이름 복사 m_employeeName : ", name_bytes, "\n",
        f"고용 노동자 주민번호 생성 m_idnum : {idnum}\n",
        f"고용 노동자 부서 생성 strlen(department) : {len(department_bytes)}\n",
        "m_department 변수 초기화\n",
        "고용 노동자 부서 복사 m_department : ", department_bytes, "\n",
        f"고용 노동자 호봉 생성 m_pay_step : {pay_step}\n",
        f"고용 노동자 근무시간 생성 m_work_time : {work_time}\n",
    )


def added(name: Text, idnum: int, department: Text, pay_step: int, work_time: int) -> bytes:
    """A whole add pass after its menu: prompts, trace and the pass's end."""
    return ADD_PROMPTS + trace(name, idnum, department, pay_step, work_time) + PASS_END


def listed(*rows: Text) -> bytes:
    """A whole list pass after its menu: heading, rows and the pass's end."""
    return HEADING + b"".join(cp949(row, "\n") for row in rows) + PASS_END


def removed(found: bool) -> bytes:
    """A whole remove pass after its menu."""
    return REMOVE_PROMPT + (REMOVED if found else b"") + SEARCHED + PASS_END
