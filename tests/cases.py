"""The transcript table: what is typed and exactly what comes back.

Shared by every build that runs the program (Linux, sanitized, Windows under
Wine); on Windows each line end is CR LF on both sides.
"""

import random
import re
from pathlib import Path

from transcript import ADD_PROMPTS, MENU, PASS_END, Case, added, case, cp949, listed, removed, trace

# One employee, typed the ordinary way, one answer per line.
HONG = "1\n123\n영업\n홍길동\n3\n40\n"

# The version the build gives the program and the packages: project()'s.
VERSION = re.search(r"^project\(employees VERSION (\S+)",
                    (Path(__file__).resolve().parent.parent / "CMakeLists.txt").read_text(), re.M).group(1)

HELP = """\
Usage: employees [--]
  or:  employees --help
  or:  employees --version
Keep a list of employees in memory for one run, in Korean (CP949).

A numbered menu adds an employee, lists them all, deletes one by
resident registration number, or ends the run. The answers are read
as words from standard input, so a whole session can come from a file:
  employees < session.txt

  --help     show this help and exit
  --version  show the version and the licence and exit
  --         end the options: alone, run the menu as no argument does

Manual page: man employees (on Windows, README.md beside the program).
"""


def unknown_option(shown: str) -> str:
    return f"employees: unknown option '{shown}' (try employees --help)\n"


def unexpected_argument(shown: str) -> str:
    return f"employees: unexpected argument '{shown}': answers come from standard input (try employees --help)\n"


def mistaken_command_line(name: str, arguments: tuple, errors: str, platform: str = "any") -> Case:
    """Arguments the program does not take: one line on standard error, status
    2, and nothing read or shown, for the menu never starts (a session is
    typed all the same, which a menu would answer)."""
    return case(name, HONG + "2\n5\n", status=2, arguments=arguments, errors=errors, platform=platform)


def row(name: str, idnum: int, department: str, pay_step: int, work_time: int) -> bytes:
    """A table row: the name bare, every other value right-aligned in 3 bytes."""
    return cp949(name) + b"".join(cp949(value).rjust(3) for value in
                                  (str(idnum), department, str(pay_step), str(work_time)))


def removal_against_a_walk_of_the_list(commands: int = 2000) -> Case:
    """A long mixed session of adds, removals and lists over a few numbers,
    many of them shared, with what it must print worked out on a plain list
    searched front to back for every removal."""
    rng = random.Random(2026)
    # Each number with the ways it may be typed; 5 is never added.
    spellings = {0: ["0", "x", "-0"], -1: ["-1"], 7: ["7", "007", "+7"], 123: ["123", "123-45"],
                 -2147483648: ["-2147483648", "-99999999999"], 2147483647: ["2147483647", "99999999999"]}
    records, typed, shown = [], [], [MENU]
    for step in range(commands):
        action = rng.random()
        if action < 0.45:
            idnum = rng.choice(list(spellings))
            record = (f"n{step}", idnum, rng.choice(["A", "영업"]), step % 30, step % 9)
            records.append(record)
            typed.append(f"1 {rng.choice(spellings[idnum])} {record[2]} {record[0]} {record[3]} {record[4]}\n")
            shown.append(added(*record))
        elif action < 0.95:
            idnum = rng.choice(list(spellings) + [5])
            found = next((at for at, record in enumerate(records) if record[1] == idnum), None)
            if found is not None:
                del records[found]
            typed.append(f"3 {rng.choice(spellings.get(idnum, [str(idnum)]))}\n")
            shown.append(removed(found is not None))
        else:
            typed.append("2\n")
            shown.append(listed(*(row(*record) for record in records)))
        shown.append(MENU)
    typed.append("2\n5\n")
    shown += [listed(*(row(*record) for record in records)), MENU]
    return case("removal_matches_a_front_to_back_walk_in_a_long_session", "".join(typed), *shown)


def one_number_shared_by_many_records(shared: int = 40) -> Case:
    """Many records with one number, removed one by one while records with
    other numbers are added and removed around them: each removal must take
    the oldest that is left, and the list keep the order of adding."""
    records, typed, shown = [], [], [MENU]

    def add(name: str, idnum: int) -> None:
        records.append((name, idnum, "A", 0, 0))
        typed.append(f"1 {idnum} A {name} 0 0\n")
        shown.extend([added(name, idnum, "A", 0, 0), MENU])

    def remove(idnum: int) -> None:
        found = next((at for at, record in enumerate(records) if record[1] == idnum), None)
        if found is not None:
            del records[found]
        typed.append(f"3 {idnum}\n")
        shown.extend([removed(found is not None), MENU])

    def show() -> None:
        typed.append("2\n")
        shown.extend([listed(*(row(*record) for record in records)), MENU])

    for i in range(shared):
        add(f"s{i}", 42)
        add(f"o{i}", 1000 + i)
        if i % 3 == 2:
            remove(1000 + i - 1)
    show()
    for i in range(shared + 1):   # one more than there are
        remove(42)
        add(f"t{i}", 42 if i % 4 == 0 else 2000 + i)
        if i % 5 == 0:
            show()
    show()
    typed.append("5\n")
    return case("one_number_shared_by_many_records_leaves_oldest_first", "".join(typed), *shown)


CASES = [
    # ---- Menu loop ---------------------------------------------------------
    case("exit_at_once_prints_menu_and_one_line_end",
         "5\n",
         "메뉴\n1.추가   2.보기   3.삭제   5.종료\n선택: \n"),

    # Spelled out in full, without helpers, so that the helpers are pinned too.
    case("add_prints_prompts_and_nine_line_trace",
         HONG + "5\n",
         "메뉴\n1.추가   2.보기   3.삭제   5.종료\n선택: \n",
         "주민번호 부서     이름     호봉     근무시간 \n",
         "고용 노동자 이름 생성 strlen(name) : 6\n",
         "m_employeeName 변수 초기화\n",
         "고용 노동자 이름 복사 m_employeeName : 홍길동\n",
         "고용 노동자 주민번호 생성 m_idnum : 123\n",
         "고용 노동자 부서 생성 strlen(department) : 4\n",
         "m_department 변수 초기화\n",
         "고용 노동자 부서 복사 m_department : 영업\n",
         "고용 노동자 호봉 생성 m_pay_step : 3\n",
         "고용 노동자 근무시간 생성 m_work_time : 40\n",
         "\n",
         "메뉴\n1.추가   2.보기   3.삭제   5.종료\n선택: \n"),

    case("list_prints_heading_and_rows_in_byte_widths",
         HONG + "1\n7\nA\nKim\n1\n8\n2\n5\n",
         MENU, added("홍길동", 123, "영업", 3, 40),
         MENU, added("Kim", 7, "A", 1, 8),
         MENU, "이름    주민 번호    부서     근무시간\n",
         "홍길동123영업  3 40\n",
         "Kim  7  A  1  8\n",
         "\n",
         MENU),

    case("choices_not_on_the_menu_do_nothing",
         "4\n0\n6\n-1\n5\n",
         MENU, PASS_END, MENU, PASS_END, MENU, PASS_END, MENU, PASS_END, MENU),

    case("choice_with_plus_sign_or_leading_blanks_and_zeros",
         "+2\n   03 9\n5\n",
         MENU, listed(), MENU, removed(found=False), MENU),

    case("answers_typed_ahead_on_the_choice_line",
         "1 123 영업 홍길동 3 40\n2\n5\n",
         MENU, added("홍길동", 123, "영업", 3, 40),
         MENU, listed("홍길동123영업  3 40"), MENU),

    # 홍 is the name, 길동 the pay step (0), 3 the hours; 40 is left over and
    # read as a choice that no command answers to.
    case("name_typed_as_two_words_shifts_the_later_answers",
         "1\n123\n영업\n홍 길동\n3\n40\n5\n",
         MENU, added("홍", 123, "영업", 0, 3), MENU, PASS_END, MENU),

    # ---- Numbers -----------------------------------------------------------
    case("numbers_follow_atoi_rules",
         "1 123-45 A B 12abc -5\n1 abc C D x7 +007\n2\n5\n",
         MENU, added("B", 123, "A", 12, -5),
         MENU, added("D", 0, "C", 0, 7),
         MENU, listed("B123  A 12 -5", "D  0  C  0  7"), MENU),

    case("numbers_beyond_32_bits_stop_at_the_nearer_bound",
         "1 99999999999 A B -2147483649 2147483648\n1 -2147483648 C D 2147483647 0\n2\n5\n",
         MENU, added("B", 2147483647, "A", -2147483648, 2147483647),
         MENU, added("D", -2147483648, "C", 2147483647, 0),
         MENU, listed("B2147483647  A-21474836482147483647", "D-2147483648  C2147483647  0"), MENU),

    # Past 64 bits too: 10^19 and 2^64 + 5 must not wrap around on the way.
    case("numbers_beyond_64_bits_stop_at_the_nearer_bound",
         "1 10000000000000000000 A B -18446744073709551621 18446744073709551621x\n5\n",
         MENU, added("B", 2147483647, "A", -2147483648, 2147483647), MENU),

    # Every column of a row one byte short of its width of 3, exactly at it,
    # and one past it; negative numbers count their sign.
    case("row_values_short_of_at_and_past_their_width",
         "1 99 AB a -9 10\n1 100 ABC b -99 999\n1 -100 부A c 1000 -1000\n2\n5\n",
         MENU, added("a", 99, "AB", -9, 10),
         MENU, added("b", 100, "ABC", -99, 999),
         MENU, added("c", -100, "부A", 1000, -1000),
         MENU, listed("a 99 AB -9 10", "b100ABC-99999", "c-100부A1000-1000"), MENU),

    # Only - and + are signs. A word that starts with any other byte below +
    # that is not white space (#, (, !, *, and control bytes) has no number:
    # an empty pass as a choice, 0 as an answer.
    case("bytes_below_plus_are_no_sign_in_a_choice",
         "#2\n(5\n!4\n*3\n\x012\n\x1f5\n5\n",
         MENU, PASS_END, MENU, PASS_END, MENU, PASS_END, MENU, PASS_END, MENU, PASS_END, MENU, PASS_END, MENU),

    case("bytes_below_plus_are_no_sign_in_a_number_answer",
         "1 (5 A B *3 !4\n1 \x017 C D \x1f8 #9\n2\n5\n",
         MENU, added("B", 0, "A", 0, 0), MENU, added("D", 0, "C", 0, 0),
         MENU, listed(row("B", 0, "A", 0, 0), row("D", 0, "C", 0, 0)), MENU),

    case("bytes_below_plus_are_no_sign_in_the_number_to_remove",
         "1 7 A a 0 0\n3 #7\n3 (7\n3 \x017\n3 \x1f7\n2\n3 7\n2\n5\n",
         MENU, added("a", 7, "A", 0, 0),
         MENU, removed(found=False), MENU, removed(found=False),
         MENU, removed(found=False), MENU, removed(found=False),
         MENU, listed(row("a", 7, "A", 0, 0)), MENU, removed(found=True), MENU, listed(), MENU),

    case("long_texts_and_numbers_fill_the_width_and_print_whole",
         "1 1000 총무부 이 -10 100\n2\n5\n",
         MENU, added("이", 1000, "총무부", -10, 100),
         MENU, listed("이1000총무부-10100"), MENU),

    # ---- Texts -------------------------------------------------------------
    # The second byte of these syllables is an ASCII letter in CP949.
    case("hangul_beyond_the_common_syllables_stays_one_word",
         "1 5 뷁똠 햏 -1 -22\n2\n5\n",
         MENU, added("햏", 5, "뷁똠", -1, -22),
         MENU, listed("햏  5뷁똠 -1-22"), MENU),

    case("words_of_any_length_are_stored_whole",
         "1 1 " + "부" * 200 + " " + "N" * 300 + " 2 3\n5\n",
         MENU, added("N" * 300, 1, "부" * 200, 2, 3), MENU),

    # ---- List and remove ---------------------------------------------------
    case("empty_list_shows_heading_and_remove_finds_nothing",
         "2\n3\n1\n5\n",
         MENU, listed(), MENU, removed(found=False), MENU),

    case("duplicates_are_kept_and_removed_front_first",
         "1 1 A a 0 0\n1 2 B b 0 0\n1 1 C c 0 0\n2\n3 1\n2\n3 1\n2\n3 1\n5\n",
         MENU, added("a", 1, "A", 0, 0),
         MENU, added("b", 2, "B", 0, 0),
         MENU, added("c", 1, "C", 0, 0),
         MENU, listed("a  1  A  0  0", "b  2  B  0  0", "c  1  C  0  0"),
         MENU, removed(found=True), MENU, listed("b  2  B  0  0", "c  1  C  0  0"),
         MENU, removed(found=True), MENU, listed("b  2  B  0  0"),
         MENU, removed(found=False), MENU),

    case("remove_converts_the_number_word",
         "1 7 A seven 0 0\n1 x B zero 0 0\n3 007\n3 none\n2\n5\n",
         MENU, added("seven", 7, "A", 0, 0),
         MENU, added("zero", 0, "B", 0, 0),
         MENU, removed(found=True),
         MENU, removed(found=True),
         MENU, listed(), MENU),

    # ---- The end of input and unreadable choices ---------------------------
    case("end_of_input_at_the_menu_ends_the_run",
         "",
         MENU),

    case("last_choice_without_line_end_runs_then_the_run_ends",
         "1 1 A B 1 1\n2",
         MENU, added("B", 1, "A", 1, 1), MENU, listed("B  1  A  1  1"), MENU),

    case("unreadable_choice_words_give_empty_passes",
         "abc\n2abc\n99999999999 -x +\n" + "9" * 10000 + "\n-",
         MENU, PASS_END,                      # abc
         MENU, listed(), MENU, PASS_END,      # 2, then abc
         MENU, PASS_END,                      # 99999999999
         MENU, PASS_END, MENU, PASS_END,      # -x and +
         MENU, PASS_END,                      # 10,000 digits
         MENU, PASS_END,                      # - as the last word
         MENU),

    # The whole word goes, not just its digits: nothing is left over to
    # give a second pass. -2147483649 is one past the lower bound.
    case("choice_out_of_range_is_dropped_with_the_rest_of_its_word",
         "99999999999x\n-2147483649x\n5\n",
         MENU, PASS_END, MENU, PASS_END, MENU),

    case("end_of_input_inside_add_creates_the_record",
         "1 123 영업",
         MENU, ADD_PROMPTS,
         trace("", 123, "영업", 0, 0), PASS_END, MENU),

    case("end_of_input_inside_remove_searches_for_zero",
         "1 0 A B 1 1\n3",
         MENU, added("B", 0, "A", 1, 1), MENU, removed(found=True), MENU),

    # ---- Removal through the index -----------------------------------------
    case("one_number_removed_until_none_is_left_then_once_more",
         "1 5 A a 0 0\n1 6 B b 0 0\n1 5 C c 0 0\n1 5 D d 0 0\n3 5\n2\n3 5\n3 5\n2\n3 5\n2\n5\n",
         MENU, added("a", 5, "A", 0, 0), MENU, added("b", 6, "B", 0, 0),
         MENU, added("c", 5, "C", 0, 0), MENU, added("d", 5, "D", 0, 0),
         MENU, removed(found=True), MENU, listed(row("b", 6, "B", 0, 0), row("c", 5, "C", 0, 0), row("d", 5, "D", 0, 0)),
         MENU, removed(found=True), MENU, removed(found=True), MENU, listed(row("b", 6, "B", 0, 0)),
         MENU, removed(found=False), MENU, listed(row("b", 6, "B", 0, 0)), MENU),

    case("zero_negative_and_32_bit_bounds_are_keys_like_any_other",
         "1 0 A z 0 0\n1 -1 A m 0 0\n1 -2147483648 A lo 0 0\n1 2147483647 A hi 0 0\n"
         "3 5\n3 99999999999\n3 -2147483649\n3 -1\n3 abc\n2\n5\n",
         MENU, added("z", 0, "A", 0, 0), MENU, added("m", -1, "A", 0, 0),
         MENU, added("lo", -2147483648, "A", 0, 0), MENU, added("hi", 2147483647, "A", 0, 0),
         MENU, removed(found=False),   # 5 was never added
         MENU, removed(found=True), MENU, removed(found=True), MENU, removed(found=True),
         MENU, removed(found=True), MENU, listed(), MENU),

    case("a_record_added_after_removals_is_listed_last",
         "1 1 A a 0 0\n1 2 B b 0 0\n3 1\n1 1 C c 0 0\n1 3 D d 0 0\n3 2\n1 2 E e 0 0\n2\n3 1\n2\n5\n",
         MENU, added("a", 1, "A", 0, 0), MENU, added("b", 2, "B", 0, 0), MENU, removed(found=True),
         MENU, added("c", 1, "C", 0, 0), MENU, added("d", 3, "D", 0, 0), MENU, removed(found=True),
         MENU, added("e", 2, "E", 0, 0),
         MENU, listed(row("c", 1, "C", 0, 0), row("d", 3, "D", 0, 0), row("e", 2, "E", 0, 0)),
         MENU, removed(found=True), MENU, listed(row("d", 3, "D", 0, 0), row("e", 2, "E", 0, 0)), MENU),

    removal_against_a_walk_of_the_list(),
    one_number_shared_by_many_records(),

    # ---- The command line --------------------------------------------------
    # What is typed would run a session if the menu started.
    case("help_prints_the_usage_and_ends", HONG + "5\n", HELP, arguments=("--help",)),
    case("version_prints_name_version_and_licence_and_ends", HONG + "5\n",
         f"employees {VERSION}\nMIT licence: anyone may use, change and pass it on; no warranty.\n",
         arguments=("--version",)),
    # The first argument decides.
    case("help_before_another_argument_prints_the_usage", "5\n", HELP, arguments=("--help", "--bogus")),
    # "--" ends the options: alone it runs the menu, byte for byte as no argument does.
    case("end_of_options_alone_runs_the_menu",
         HONG + "2\n5\n",
         MENU, added("홍길동", 123, "영업", 3, 40), MENU, listed("홍길동123영업  3 40"), MENU,
         arguments=("--",)),
    mistaken_command_line("unknown_option_is_named_and_the_menu_never_starts", ("--bogus",),
                          unknown_option("--bogus")),
    mistaken_command_line("short_option_is_unknown", ("-h",), unknown_option("-h")),
    mistaken_command_line("option_with_a_value_is_unknown", ("--help=all",), unknown_option("--help=all")),
    mistaken_command_line("unknown_option_before_help_is_named", ("--bogus", "--help"), unknown_option("--bogus")),
    mistaken_command_line("operand_is_named_and_the_menu_never_starts", ("session.txt",),
                          unexpected_argument("session.txt")),
    mistaken_command_line("dash_alone_is_an_operand", ("-",), unexpected_argument("-")),
    mistaken_command_line("empty_argument_is_an_operand", ("",), unexpected_argument("")),
    mistaken_command_line("after_the_end_of_options_help_is_an_operand", ("--", "--help"),
                          unexpected_argument("--help")),
    mistaken_command_line("end_of_options_twice_is_an_operand", ("--", "--"), unexpected_argument("--")),
    # Bytes that could move a terminal's cursor, or that are no ASCII, are
    # written as \xHH. A Windows program gets its arguments in the system's
    # code page, so Hangul there is other bytes.
    mistaken_command_line("control_bytes_in_an_argument_are_written_as_hex", ("a\x1b[2J\tb\x7f",),
                          unexpected_argument("a\\x1b[2J\\x09b\\x7f")),
    mistaken_command_line("bytes_beyond_ascii_in_an_argument_are_written_as_hex", ("--홍",),
                          unknown_option("--\\xed\\x99\\x8d"), platform="posix"),
]
