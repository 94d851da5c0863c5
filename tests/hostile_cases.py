"""Inputs that break naive console programs, each with its defined outcome.

Every run ends with status 0 once the input ends; no word is cut or shifted
into the next answer; a text keeps its bytes up to its first NUL.
"""

from transcript import ADD_PROMPTS, MENU, PASS_END, Case, Stream, added, cp949, listed, removed, trace

BIG = 8 * 1024 * 1024   # bytes in one word
MIB = 1024 * 1024
# A mebibyte of every kind of white space, sent over and over.
WHITE_SPACE_MIB = (b"\t\n\v\f\r " * MIB)[:MIB]

# The add command's answers in order: number, department, name, pay step, hours.
ANSWERS = ["123", "영업", "홍길동", "3", "40"]


def ended_after(answers: int) -> Case:
    """End of input once `answers` of the five have been typed."""
    given = ANSWERS[:answers] + [""] * (5 - answers)
    number, department, name, pay_step, work_time = given
    return Case(f"input_ends_after_{answers}_add_answers",
                cp949(" ".join(["1"] + ANSWERS[:answers])),
                MENU + ADD_PROMPTS
                + trace(name, int(number or 0), department, int(pay_step or 0), int(work_time or 0))
                + PASS_END + MENU)


CASES = [
    Case("word_of_megabytes_as_name_is_stored_whole",
         cp949("1 5 A ", b"N" * BIG, " 6 7\n2\n5\n"),
         MENU + added(b"N" * BIG, 5, "A", 6, 7) + MENU + listed(cp949(b"N" * BIG, "  5  A  6  7")) + MENU),

    Case("word_of_megabytes_as_department_is_stored_whole",
         cp949("1 5 ", "부" * (BIG // 2), " 이름 6 7\n5\n"),
         MENU + added("이름", 5, "부" * (BIG // 2), 6, 7) + MENU),

    Case("million_blank_lines_are_skipped",
         cp949("\n" * 1_000_000, "1", "\r\n\t\v\f " * 100_000, "1 A B 2 3", "\n" * 1_000_000, "5\n"),
         MENU + added("B", 1, "A", 2, 3) + MENU),

    # More than the 64 MiB the Linux build's run may use: a program that kept
    # what it has read would run out of memory.
    Case("white_space_beyond_the_memory_cap_is_skipped",
         Stream((WHITE_SPACE_MIB, 100), (b"2\n5\n", 1)),
         MENU + listed() + MENU),

    Case("input_ending_inside_a_hangul_character_keeps_the_lead_byte",
         cp949("1 1 A 홍", b"\xb1"),
         MENU + ADD_PROMPTS + trace(cp949("홍", b"\xb1"), 1, "A", 0, 0) + PASS_END + MENU),

    Case("lone_lead_byte_as_a_choice_gives_an_empty_pass",
         b"\xb1",
         MENU + PASS_END + MENU),

    Case("nul_ends_a_text_and_the_rest_of_its_word_is_dropped",
         cp949("1 1 de", b"\0", "pt na", b"\0", "me 2 3\n2\n5\n"),
         MENU + added("na", 1, "de", 2, 3)
         + MENU + listed("na  1 de  2  3") + MENU),

    Case("control_bytes_inside_words_are_kept",
         cp949("1 1 ", b"\x01\x1b[2J\x7f", " ", b"a\x08b\x1f", " 2 3\n2\n5\n"),
         MENU + added(b"a\x08b\x1f", 1, b"\x01\x1b[2J\x7f", 2, 3)
         + MENU + listed(cp949(b"a\x08b\x1f", "  1", b"\x01\x1b[2J\x7f", "  2  3")) + MENU),

    # Windows reads standard input in text mode, where Ctrl-Z ends the input.
    Case("ctrl_z_is_an_ordinary_byte_on_posix",
         cp949(b"1 1 A a\x1ab 2 3\n5\n"),
         MENU + added(b"a\x1ab", 1, "A", 2, 3) + MENU,
         platform="posix"),
    Case("ctrl_z_ends_the_input_on_windows",
         cp949(b"1 1 A a\x1ab 2 3\n5\n"),
         MENU + added("a", 1, "A", 0, 0) + MENU,
         platform="windows"),

    Case("nul_and_control_bytes_as_choices_give_empty_passes",
         cp949(b"\0\n2", b"\0", b"\x7f\n5\n"),
         MENU + PASS_END + MENU + listed() + MENU + PASS_END + MENU),

    Case("numbers_of_ten_thousand_digits_saturate",
         cp949("1 ", "7" * 10_000, " A B -", "7" * 10_000, " ", "0" * 10_000, "9\n5\n"),
         MENU + added("B", 2147483647, "A", -2147483648, 9) + MENU),

    Case("sign_alone_as_a_number_is_zero",
         cp949("1 - A B + -\n5\n"),
         MENU + added("B", 0, "A", 0, 0) + MENU),

    *[ended_after(answers) for answers in range(6)],

    Case("input_ends_at_the_remove_prompt",
         cp949("3"),
         MENU + removed(found=False) + MENU),

    Case("input_ends_after_the_remove_answer",
         cp949("1 9 A B 1 1\n3 9"),
         MENU + added("B", 9, "A", 1, 1) + MENU + removed(found=True) + MENU),
]
