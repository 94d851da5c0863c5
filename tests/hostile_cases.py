"""Inputs that break naive console programs, each with its defined outcome.

Every run ends with status 0 once the input ends; no word is cut or shifted
into the next answer; a text keeps its bytes up to its first NUL.
"""

from transcript import ADD_PROMPTS, HEADING, MENU, MENU_WAITING, PASS_END, Case, Stream, added, cp949, listed, removed, trace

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


# The program reads its input 64 KiB at a time, and a pipe holds as much:
# with the whole input written at once, each read takes 64 KiB, and a word
# that lies across a multiple of 64 KiB comes in two reads. (A read that
# takes less moves the cut elsewhere, and the case holds all the same.) The
# answers are parted by blanks alone, so the cuts fall in the same place on
# Windows, where each line end is typed as CR LF.
READ = 64 * 1024


def cut_by_reads(*pieces: "tuple[bytes, bytes]") -> bytes:
    """The pieces' bytes, each pair (before, after) with blanks in front so
    that the cut between them falls at the end of a read."""
    typed = b""
    for before, after in pieces:
        typed += b" " * (1 + (-(len(typed) + 1 + len(before)) % READ)) + before + after
    return typed


# The program writes the menu before it first waits for input, and then,
# with the whole input waiting, its output 64 KiB at a time. Each piece of a
# line goes in after one check of the room left, a number or a padded text
# writing blanks over the widest it can be first, and a piece with too
# little room goes in a part at a time around the write.
OUTPUT_BUFFER = 64 * 1024   # Output::kBufferBytes in src/console.h


def row_at_output_buffer_end(room: int) -> Case:
    """One record listed, its name long enough that the output buffer has
    `room` bytes left after the name in the list's row: for the widest
    registration number, a department, a pay step of 0 and negative hours,
    each in its width, and the line end."""
    def buffered_before_row(name: str, department: str) -> bytes:
        shown = MENU + added(name, -2147483648, department, 0, -5) + MENU + HEADING + cp949(name)
        return shown[len(MENU_WAITING):]

    for department in ("A", "AB"):   # the name comes twice: one of the two makes the lengths meet
        # Each byte of the name is two bytes before the row's number, give or
        # take a digit of its length.
        near = (OUTPUT_BUFFER - room - len(buffered_before_row("", department))) // 2
        for length in range(near - 4, near + 4):
            name = "N" * length
            if len(buffered_before_row(name, department)) == OUTPUT_BUFFER - room:
                return Case(f"list_row_with_{room}_bytes_of_the_output_buffer_left_after_its_name",
                            cp949(f"1 -2147483648 {department} {name} 0 -5 2 5"),
                            MENU + added(name, -2147483648, department, 0, -5)
                            + MENU + listed(f"{name}-2147483648{department:>3}  0 -5") + MENU)
    raise ValueError(f"no name leaves {room} bytes of room after it")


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

    Case("words_cut_by_the_end_of_a_read_are_read_whole",
         cut_by_reads((cp949("1 1 A 홍", b"\xb1"), cp949(b"\xe6", "동 2 3")),   # a name, inside a syllable
                      (cp949("1 12"), cp949("345 B C 2 3")),                  # a number's digits
                      (cp949("1 7x"), cp949("yz D E 2 3")),                   # a number's word, dropped
                      (cp949("1 8 F ab", b"\0"), cp949("cd 2 3")),            # a name, after its NUL
                      (cp949("1 9 G H"), cp949(" 2 3")))                      # a name, at its end
         + b" 2 5",
         MENU + added("홍길동", 1, "A", 2, 3) + MENU + added("C", 12345, "B", 2, 3)
         + MENU + added("E", 7, "D", 2, 3) + MENU + added(cp949("ab", b"\0", "cd"), 8, "F", 2, 3)
         + MENU + added("H", 9, "G", 2, 3)
         + MENU + listed("홍길동  1  A  2  3", "C12345  B  2  3", "E  7  D  2  3", "ab  8  F  2  3",
                         "H  9  G  2  3") + MENU),

    # From no room at all to more than any piece of the row asks for.
    *[row_at_output_buffer_end(room) for room in range(29)],
]
