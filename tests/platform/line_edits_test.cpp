// The line editor's own rules (src/line_edits.h), run directly: keys typed
// as a terminal sends them, through the key reader, by a typist that plays
// libedit's few keys of its own (typist.h), and the line, the cursor and
// what Ctrl-Y would paste after them. A table per rule: undo, each cutting
// key, the mark, Ctrl-X, the search and the answers, the keys that ring the
// bell.
//
// A literal is UTF-8; an L"" literal is the wide characters of the line.
// Words for Alt-D and Alt-Backspace are read in the user's character set, as
// libedit's own word keys read them: C.UTF-8 here, where Hangul is letters.

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "line_edits.h"
#include "typist.h"

namespace line_edits {

// A line as a failed check shows it.
void PrintTo(const Line& line, std::ostream* out)
{
    *out << testing::PrintToString(line.text) << ", cursor at " << line.cursor;
}

}  // namespace line_edits

namespace {

// ---- Keys, as a terminal sends them ---------------------------------------------

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kEnter = "\r";
const std::string kBackspace = "\x7f";
const std::string kCtrlA = "\x01";
const std::string kCtrlE = "\x05";
const std::string kCtrlG = "\x07";
const std::string kCtrlK = "\x0b";
const std::string kCtrlR = "\x12";
const std::string kCtrlU = "\x15";
const std::string kCtrlW = "\x17";
const std::string kCtrlX = "\x18";
const std::string kCtrlY = "\x19";
const std::string kCtrlSpace(1, '\0');
const std::string kUndo = "\x1f";   // Ctrl-_
const std::string kAltD = "\x1b" "d";
const std::string kAltShiftD = "\x1b" "D";
const std::string kAltW = "\x1b" "w";
const std::string kAltBackspace = "\x1b\x7f";
const std::string kAltCtrlH = "\x1b\x08";
const std::string kAlt0 = "\x1b" "0";
const std::string kAlt1 = "\x1b" "1";
const std::string kAlt2 = "\x1b" "2";
const std::string kAlt9 = "\x1b" "9";
const std::string kC1First = "\xc2\x80";   // U+0080
const std::string kC1Last = "\xc2\x9f";    // U+009F

// The keypad's + in application mode, with the modifier parameter `with`
// (2 for Shift up to 16 for all four): ESC O 5 k is Ctrl and +.
std::string KeypadPlus(int with) { return "\x1bO" + std::to_string(with) + "k"; }

// The answers Ctrl-R, Up and Down go through in the tables that need some.
const std::string kAnswers = "홍길동" + kEnter + "영업" + kEnter + "홍길순" + kEnter;

std::string Times(int count, const std::string& keys)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += keys;
    return all;
}

// ---- Fixture -----------------------------------------------------------------------

class LineEditsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_before = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "the locale C.UTF-8 is missing";
    }
    void TearDown() override { std::setlocale(LC_CTYPE, m_before.c_str()); }

    static void Answer(Typist& typist) { typist.Type(kAnswers); }

    static void ExpectAllPlayed(const Typist& typist)
    {
        EXPECT_TRUE(typist.unplayed.empty()) << typist.unplayed.size() << " keys handed to libedit that none of "
                                             << "these tables means to hand it";
    }

private:
    std::string m_before;
};

// A line typed, and where it leaves the line, the cursor and what is kept
// for Ctrl-Y.
struct Edited
{
    const char* name;
    std::string typed;
    std::wstring line;
    std::size_t cursor;
    std::wstring kept = L"";
};

std::string NameOf(const testing::TestParamInfo<Edited>& info) { return info.param.name; }

class Edits : public LineEditsTest, public testing::WithParamInterface<Edited>
{
};

// Whatever libedit's buffer holds either side of the line, a word or a
// blank, no rule reads it: a word cut to the start or the end of the line
// stops there.
TEST_P(Edits, LeaveTheLineTheCursorAndWhatIsKept)
{
    for (const wchar_t aside : {L'w', L' '}) {
        SCOPED_TRACE(aside == L'w' ? "a word either side of the line" : "a blank either side of the line");
        Typist typist;
        typist.aside = aside;
        typist.Type(GetParam().typed);
        EXPECT_EQ(typist.line.text, GetParam().line);
        EXPECT_EQ(typist.line.cursor, GetParam().cursor);
        EXPECT_EQ(typist.edits.Kept(), GetParam().kept);
        ExpectAllPlayed(typist);
    }
}

// ---- Undo --------------------------------------------------------------------------
// One change at a time, back to the line and the cursor before it: a run of
// characters typed is one change, a blank among them too; a paste, a cut,
// Backspace each another; moving is none. At most 100 are kept.

const Edited kUndoings[] = {
    {"a_run_typed_is_one_step", "가나다" + kUndo, L"", 0},
    {"a_blank_is_typed_like_any_character", "가나 다라" + kUndo, L"", 0},
    {"a_run_typed_after_a_move_is_one_step", "가나" + kLeft + "다라마" + kUndo, L"가나", 2},
    {"moves_are_no_step", "가나" + kLeft + kLeft + kRight + "다" + kUndo, L"가나", 2},
    {"backspace_is_a_step", "가나" + kBackspace + "다" + kUndo, L"가", 1},
    {"each_undo_one_step_further_back", "가나" + kBackspace + "다" + kUndo + kUndo, L"가나", 2},
    {"typing_after_an_undo_is_a_step_of_its_own", "가나" + kUndo + "다라" + kUndo, L"", 0},
    {"typing_after_an_undo_of_backspace", "가나" + kBackspace + kUndo + "다" + kUndo, L"가나", 2},
    {"a_cut_is_a_step", "가나 다라" + kCtrlW + kUndo, L"가나 다라", 5, L"다라"},
    {"a_paste_is_a_step", "가나 다라" + kCtrlW + kCtrlY + kCtrlY + kUndo, L"가나 다라", 5, L"다라"},
    {"ctrl_x_ctrl_u_undoes_too", "가나" + kBackspace + "다" + kCtrlX + kCtrlU, L"가", 1},
    {"nothing_to_undo", kUndo + "가", L"가", 1},
    {"a_paste_after_typing_is_a_step_of_its_own", "가나" + kCtrlU + "다" + kCtrlY + kUndo, L"다", 1, L"가나"},
    {"a_move_to_the_mark_ends_a_run", "가나" + kCtrlX + kCtrlX + "다" + kUndo, L"가나", 2},
    // A count between two runs typed parts them (Alt-1: libedit types the
    // character after it once).
    {"a_count_ends_a_run", "가나" + kAlt1 + "다라" + kUndo, L"가나", 2},
    // A C1 control character does nothing: the run goes on over it.
    {"a_c1_character_is_no_step", "가" + kC1First + "나" + kC1Last + "다" + kUndo, L"", 0},
    // Each answer has steps of its own: undo at a new prompt never brings
    // back the answer before.
    {"undo_at_a_new_prompt_has_nothing_to_undo", "가나" + kEnter + kUndo, L"", 0},
    {"undo_stops_at_the_start_of_the_answer", "가나" + kBackspace + kEnter + "다" + kUndo + kUndo, L"", 0},
    // Up and Down are steps, a search too: after each, undo brings back
    // the line before it.
    {"up_after_typing_is_a_step", kAnswers + "가나" + kUp + kUndo, L"가나", 2},
    {"down_after_typing_is_a_step", kAnswers + kUp + "Z" + kDown + kUndo, L"홍길순Z", 4},
    {"undo_after_a_search_brings_back_the_line_before_it", kAnswers + "가" + kCtrlR + "영" + kEnd + kUndo, L"가", 1},
    // 105 changes, each a character typed after a move: the first five are
    // forgotten.
    {"no_more_than_100_steps_are_kept", Times(105, "a" + kLeft) + Times(200, kUndo), L"aaaaaa", 1},
};

INSTANTIATE_TEST_SUITE_P(Undo, Edits, testing::ValuesIn(kUndoings), NameOf);

// ---- Cut and paste -----------------------------------------------------------------
// Each cutting key alone, from the cursor the keys before it leave: the line,
// the cursor, and what it kept. A word for Alt-D and Alt-Backspace is letters
// and digits (Hangul too) and *?_-.[]~=; for Ctrl-W, whatever is not a blank.

const Edited kCuts[] = {
    {"ctrl_w_back_to_the_blank", "가나 다라/마" + kCtrlW, L"가나 ", 3, L"다라/마"},
    {"ctrl_w_over_the_blanks_before_the_cursor", "가나 다라  " + kCtrlW, L"가나 ", 3, L"다라  "},
    {"ctrl_w_inside_a_word", "가나 다라" + kLeft + kCtrlW, L"가나 라", 3, L"다"},
    {"ctrl_w_a_tab_is_a_blank", "가나\t다라" + kCtrlW, L"가나\t", 3, L"다라"},
    {"ctrl_w_blanks_alone", "  " + kCtrlW, L"", 0, L"  "},
    {"ctrl_u_from_the_start", "가나 다라" + kLeft + kLeft + kCtrlU, L"다라", 0, L"가나 "},
    {"ctrl_k_to_the_end", "가나 다라" + kLeft + kLeft + kCtrlK, L"가나 ", 3, L"다라"},
    {"alt_d_a_word", "가나 다라/마" + kHome + kAltD, L" 다라/마", 0, L"가나"},
    {"alt_d_over_a_blank_to_the_punctuation", "가나 다라/마" + kHome + kRight + kRight + kAltD, L"가나/마", 2,
     L" 다라"},
    {"alt_shift_d_as_alt_d", "가나 다라/마" + kHome + kRight + kRight + kAltShiftD, L"가나/마", 2, L" 다라"},
    {"alt_backspace_a_word", "가나 다라/마" + kAltBackspace, L"가나 다라/", 6, L"마"},
    {"alt_backspace_over_punctuation", "가나 다라/" + kAltBackspace, L"가나 ", 3, L"다라/"},
    {"alt_backspace_back_to_the_start_of_the_line", "가나다라마" + kAltBackspace, L"", 0, L"가나다라마"},
    {"alt_d_on_to_the_end_of_the_line", "가나다라마" + kHome + kAltD, L"", 0, L"가나다라마"},
    {"alt_backspace_over_no_word_to_the_start", ", /" + kAltBackspace, L"", 0, L", /"},
    {"alt_d_over_no_word_to_the_end", ", /" + kHome + kAltD, L"", 0, L", /"},
    {"alt_backspace_as_alt_ctrl_h", "가나 다라/" + kAltCtrlH, L"가나 ", 3, L"다라/"},
    {"punctuation_of_a_word", "ab a-b.c_d" + kAltBackspace, L"ab ", 3, L"a-b.c_d"},
    {"a_count_before_alt_d", "가 나 다 라" + kHome + kAlt2 + kAltD, L" 다 라", 0, L"가 나"},
    {"a_count_before_alt_backspace", "가 나 다 라" + kAlt2 + kAltBackspace, L"가 나 ", 4, L"다 라"},
    // In a row, what each cut is kept together, in the order of the line.
    {"ctrl_w_twice", "가나 다라 마" + kCtrlW + kCtrlW, L"가나 ", 3, L"다라 마"},
    {"alt_d_twice", "가나 다라 마" + kHome + kAltD + kAltD, L" 마", 0, L"가나 다라"},
    {"ctrl_k_then_ctrl_w", "가나 다라 마바" + kLeft + kLeft + kCtrlK + kCtrlW, L"가나 ", 3, L"다라 마바"},
    {"a_cut_after_a_move_alone", "가나 다라" + kCtrlW + kLeft + kCtrlW, L" ", 0, L"가나"},
    {"backspace_after_a_cut_is_not_kept", "가나 다라" + kCtrlW + kBackspace, L"가나", 2, L"다라"},
    {"a_cut_of_nothing_keeps_what_was_kept", "가나" + kCtrlU + kCtrlU, L"", 0, L"가나"},
    {"ctrl_y_pastes_at_the_cursor", "가나 다라" + kCtrlW + kHome + kCtrlY, L"다라가나 ", 2, L"다라"},
    {"ctrl_y_again_pastes_again", "가나" + kCtrlU + kCtrlY + kCtrlY, L"가나가나", 4, L"가나"},
};

INSTANTIATE_TEST_SUITE_P(CutAndPaste, Edits, testing::ValuesIn(kCuts), NameOf);

// ---- Counts ------------------------------------------------------------------------
// Alt and digits make a count for the key after them, and for that key
// alone: Alt-D and Alt-Backspace cut as many words, and any other key uses
// the count up, whether it takes one or not. libedit takes the same count
// for its own keys, a character typed or a move, which the typist does not
// play: so a count here comes before Home, which takes none, or before a key
// of the program's own.

const std::string kTwelveWords = "1 2 3 4 5 6 7 8 9 10 11 12";

const Edited kCounts[] = {
    {"alt_2_alt_d_cuts_two_words", "가 나 다 라" + kHome + kAlt2 + kAltD, L" 다 라", 0, L"가 나"},
    {"alt_2_alt_backspace_cuts_two_words", "가 나 다 라" + kAlt2 + kAltBackspace, L"가 나 ", 4, L"다 라"},
    {"alt_2_alt_shift_d_cuts_two_words", "가 나 다 라" + kHome + kAlt2 + kAltShiftD, L" 다 라", 0, L"가 나"},
    {"alt_2_alt_ctrl_h_cuts_two_words", "가 나 다 라" + kAlt2 + kAltCtrlH, L"가 나 ", 4, L"다 라"},
    {"a_count_past_the_last_word_cuts_them_all", "가 나" + kHome + kAlt9 + kAltD, L"", 0, L"가 나"},
    // Ctrl-W, Ctrl-U and Ctrl-K cut what they always cut.
    {"a_count_before_ctrl_w_cuts_one_word", "가 나 다" + kAlt2 + kCtrlW, L"가 나 ", 4, L"다"},
    // The key after the count takes it, and the key after that does not.
    {"a_count_is_for_the_next_key_only", "가 나 다 라 마" + kHome + kAlt2 + kAltD + kAltD, L" 라 마", 0,
     L"가 나 다"},
    {"a_count_after_a_count_is_for_the_key_after_it", "가 나 다 라 마" + kHome + kAlt2 + kAltD + kAlt2 + kAltD, L" 마",
     0, L" 다 라"},
    {"a_key_that_takes_no_count_uses_it_up", "가 나 다 라" + kAlt2 + kHome + kAltD, L" 나 다 라", 0, L"가"},
    // A key that hands libedit nothing leaves the count to the key after
    // it, as libedit, which never sees the key, leaves its own.
    {"ctrl_space_leaves_the_count", "가 나 다" + kAlt2 + kCtrlSpace + kAltBackspace, L"가 ", 2, L"나 다"},
    {"alt_w_leaves_the_count", "가 나 다" + kAlt2 + kAltW + kAltBackspace, L"가 ", 2, L"나 다"},
    {"ctrl_x_and_the_key_it_swallows_leave_the_count", "가 나 다" + kAlt2 + kCtrlX + "a" + kAltBackspace, L"가 ", 2,
     L"나 다"},
    {"a_c1_character_leaves_the_count", "가 나 다" + kAlt2 + kC1First + kAltBackspace, L"가 ", 2, L"나 다"},
    // Digits typed with Alt one after the other make one number, 0 among
    // them, up to libedit's limit: a digit after a count of more than a
    // million is refused, and the count is dropped.
    {"alt_1_alt_0_is_ten", kTwelveWords + kHome + kAlt1 + kAlt0 + kAltD, L" 11 12", 0, L"1 2 3 4 5 6 7 8 9 10"},
    {"alt_0_starts_a_count", kTwelveWords + kHome + kAlt0 + kAlt2 + kAltD, L" 3 4 5 6 7 8 9 10 11 12", 0, L"1 2"},
    {"a_count_of_eight_digits", kTwelveWords + kHome + kAlt1 + Times(7, kAlt0) + kAltD, L"", 0,
     L"1 2 3 4 5 6 7 8 9 10 11 12"},
    {"a_ninth_digit_drops_the_count", kTwelveWords + kHome + kAlt1 + Times(8, kAlt0) + kAltD,
     L" 2 3 4 5 6 7 8 9 10 11 12", 0, L"1"},
    {"a_digit_after_the_dropped_count_starts_another", kTwelveWords + kHome + kAlt1 + Times(8, kAlt0) + kAlt2 + kAltD,
     L" 3 4 5 6 7 8 9 10 11 12", 0, L"1 2"},
};

INSTANTIATE_TEST_SUITE_P(Counts, Edits, testing::ValuesIn(kCounts), NameOf);

// ---- The keypad ---------------------------------------------------------------------
// A terminal in application mode sends the keypad's keys as sequences of
// their own, with a modifier on some: the character on the key is typed,
// as with Ctrl or Shift held it is on the main keys, and a typed run goes
// on over it. With Alt it is Alt and the character: libedit's key, not
// typed; Alt and a digit there is a count.

const Edited kKeypad[] = {
    {"plus", "가\x1bOk나", L"가+나", 3},
    {"plus_with_shift", "가" + KeypadPlus(2) + "나", L"가+나", 3},
    {"plus_with_ctrl", "가" + KeypadPlus(5) + "나", L"가+나", 3},
    {"plus_with_ctrl_and_shift", "가" + KeypadPlus(6) + "나", L"가+나", 3},
    {"plus_with_meta", "가" + KeypadPlus(9) + "나", L"가+나", 3},
    {"one_run_with_ctrl_plus_in_it", "가" + KeypadPlus(5) + "나" + kUndo, L"", 0},
    {"alt_and_a_digit_is_a_count", "가 나 다" + kHome + "\x1bO3r" + kAltD, L" 다", 0, L"가 나"},
};

INSTANTIATE_TEST_SUITE_P(Keypad, Edits, testing::ValuesIn(kKeypad), NameOf);

// Alt with Shift or Ctrl on a keypad key is libedit's key, not typing, though
// the key's character is text: it ends a run of characters typed, and undo
// takes back only what came after it.
TEST_F(LineEditsTest, AltWithAnotherModifierOnTheKeypadEndsARunForUndo)
{
    for (const char* modifier : {"4", "8"}) {   // Alt and Shift; Alt and Ctrl
        SCOPED_TRACE(modifier);
        Typist typist;
        typist.Type("가" + std::string("\x1bO") + modifier + "k" + "나" + kUndo);
        EXPECT_EQ(typist.line.text, L"가");
        EXPECT_EQ(typist.unplayed.size(), 1u) << "the key is handed to libedit, which the typist does not play";
    }
}

// ---- The mark ----------------------------------------------------------------------
// Ctrl-Space sets the mark where the cursor is and types nothing; Alt-W
// keeps the text between the mark and the cursor for Ctrl-Y; Ctrl-X Ctrl-X
// puts the cursor at the mark, and the mark where the cursor was. Until
// Ctrl-Space, the mark is the start of the line.

const Edited kMarks[] = {
    {"ctrl_space_types_nothing_and_ctrl_e_moves", "가나다" + kCtrlA + kCtrlSpace + kCtrlE + "Z", L"가나다Z", 4},
    {"ctrl_space_types_nothing_and_right_moves", "가나다" + kCtrlA + kCtrlSpace + kRight + "Z", L"가Z나다", 2},
    {"alt_w_keeps_the_region_before_the_cursor", "가나" + kCtrlSpace + "다라" + kAltW, L"가나다라", 4, L"다라"},
    {"alt_w_keeps_the_region_after_the_cursor", "가나다라" + kLeft + kLeft + kCtrlSpace + kHome + kAltW, L"가나다라", 0,
     L"가나"},
    {"alt_w_without_a_mark_from_the_start", "가나다" + kLeft + kAltW, L"가나다", 2, L"가나"},
    {"alt_w_then_ctrl_y", "가나" + kCtrlSpace + "다" + kAltW + kCtrlY, L"가나다다", 4, L"다"},
    {"a_cut_after_alt_w_is_not_joined_to_it", "가나" + kCtrlSpace + " 다라" + kAltW + kCtrlW, L"가나 ", 3, L"다라"},
    {"ctrl_x_ctrl_x_goes_to_the_mark", "가나다" + kLeft + kLeft + kCtrlSpace + kEnd + kCtrlX + kCtrlX + "Z", L"가Z나다",
     2},
    {"ctrl_x_ctrl_x_twice_comes_back", "가나다" + kLeft + kLeft + kCtrlSpace + kEnd + kCtrlX + kCtrlX + kCtrlX + kCtrlX
     + "Z", L"가나다Z", 4},
    {"ctrl_x_ctrl_x_without_a_mark_goes_to_the_start", "가나" + kCtrlX + kCtrlX + "Z", L"Z가나", 1},
    {"a_new_line_starts_with_the_mark_at_its_start", "가나" + kCtrlSpace + kEnter + "다라마" + kAltW, L"다라마", 3,
     L"다라마"},
    {"a_mark_past_the_end_of_a_shorter_line", "가나다" + kCtrlSpace + kBackspace + kBackspace + kAltW, L"가", 1, L""},
};

INSTANTIATE_TEST_SUITE_P(Mark, Edits, testing::ValuesIn(kMarks), NameOf);

// ---- Ctrl-X ------------------------------------------------------------------------
// A prefix for the key after it: Ctrl-U undoes, Ctrl-X goes to the mark, any
// other does nothing; the key after that acts as it always does.

const Edited kControlX[] = {
    {"ctrl_x_then_a_character_types_nothing", "가나" + kCtrlX + "a", L"가나", 2},
    {"the_key_after_that_acts", "가나" + kCtrlX + "ab", L"가나b", 3},
    {"ctrl_x_then_left_does_not_move", "가나" + kCtrlX + kLeft + "Z", L"가나Z", 3},
    {"ctrl_x_then_a_cutting_key_cuts_nothing", "가나 다라" + kCtrlX + kCtrlW, L"가나 다라", 5},
    {"ctrl_x_then_ctrl_y_pastes_nothing", "가나" + kCtrlU + "다" + kCtrlX + kCtrlY, L"다", 1, L"가나"},
    {"ctrl_x_twice_is_no_prefix_after", "가나" + kCtrlX + kCtrlX + "a", L"a가나", 1},
    // Alt and a character, a named key with or without a modifier, and a
    // C1 character are swallowed as any other key is. Alt-Ctrl-U and
    // Alt-Ctrl-X come as ESC and the control character, and ESC before a
    // control character is no Alt: they are Ctrl-U and Ctrl-X.
    {"ctrl_x_then_alt_ctrl_u_undoes_as_ctrl_u", "가나" + kBackspace + kCtrlX + "\x1b\x15", L"가나", 2},
    {"ctrl_x_then_alt_ctrl_x_goes_to_the_mark_as_ctrl_x", "가나" + kCtrlX + "\x1b\x18" + "Z", L"Z가나", 1},
    {"ctrl_x_then_alt_d_cuts_nothing", "가나" + kHome + kCtrlX + kAltD, L"가나", 0},
    {"ctrl_x_then_home_does_not_move", "가나" + kCtrlX + kHome + "Z", L"가나Z", 3},
    {"ctrl_x_then_delete_deletes_nothing", "가나" + kHome + kCtrlX + "\x1b[3~" + "Z", L"Z가나", 1},
    {"ctrl_x_then_ctrl_left_does_not_move", "가나" + kCtrlX + "\x1b[1;5D" + "Z", L"가나Z", 3},
    {"ctrl_x_then_a_c1_character_and_the_key_after_acts", "가나" + kCtrlX + kC1First + "Z", L"가나Z", 3},
};

INSTANTIATE_TEST_SUITE_P(ControlX, Edits, testing::ValuesIn(kControlX), NameOf);

// ---- Whose key -----------------------------------------------------------------------
// Alt and any character but D, W and Backspace is libedit's own key, handed
// to it whole: Alt-B and Alt-F move by words, Alt-X does nothing there, and
// Alt and a digit is a count, which libedit keeps as the rules do. Alt and
// any other character starts no count: the cut after it cuts one word.

struct Taken
{
    const char* name;
    std::string before;   // the keys typed first
    std::string key;      // the key, as a terminal sends it
    line_edits::Response response;
    std::wstring shown = L"";   // the line the rules then show, where they show one
};

std::string NameOfTaken(const testing::TestParamInfo<Taken>& info) { return info.param.name; }

class Takes : public LineEditsTest, public testing::WithParamInterface<Taken>
{
};

TEST_P(Takes, TheKeyForWhatItIs)
{
    Typist typist;
    typist.Type(GetParam().before);
    terminal_keys::KeyReader reader;
    std::vector<terminal_keys::Key> keys;
    for (const char byte : GetParam().key) {
        if (const auto key = reader.Feed(static_cast<unsigned char>(byte)))
            keys.push_back(*key);
    }
    ASSERT_EQ(keys.size(), 1u) << "one key";
    const line_edits::Response response = typist.edits.Take(keys[0], {typist.line.text, typist.line.cursor});
    EXPECT_EQ(response, GetParam().response);
    if (response == line_edits::Response::Show) {
        EXPECT_EQ(typist.edits.Shown().text, GetParam().shown);
    }
}

using line_edits::Response;

const Taken kTakes[] = {
    {"alt_b_is_libedits", "가 나", "\x1b" "b", Response::Hand},
    {"alt_f_is_libedits", "가 나" + kHome, "\x1b" "f", Response::Hand},
    {"alt_x_is_libedits", "가 나", "\x1b" "x", Response::Hand},
    {"alt_2_is_libedits_count_too", "가 나", kAlt2, Response::Hand},
    {"after_alt_x_alt_d_cuts_one_word", "가 나 다" + kHome + "\x1b" "x", kAltD, Response::Show, L" 나 다"},
    {"after_alt_slash_alt_d_cuts_one_word", "가 나 다" + kHome + "\x1b" "/", kAltD, Response::Show, L" 나 다"},
    {"after_alt_2_alt_d_cuts_two_words", "가 나 다" + kHome + kAlt2, kAltD, Response::Show, L" 다"},
};

INSTANTIATE_TEST_SUITE_P(Keys, Takes, testing::ValuesIn(kTakes), NameOfTaken);

// ---- Searching earlier answers (Ctrl-R), Up and Down ------------------------------------
// The answers before are 홍길동, 영업 and 홍길순, in that order.

struct Searched
{
    const char* name;
    std::string typed;
    std::wstring line;
    std::size_t cursor;
    std::wstring prompt;   // while still searching; L"" once it has ended
};

class Searches : public LineEditsTest, public testing::WithParamInterface<Searched>
{
};

TEST_P(Searches, GoThroughTheAnswers)
{
    Typist typist;
    Answer(typist);
    typist.Type(GetParam().typed);
    EXPECT_EQ(typist.line.text, GetParam().line);
    EXPECT_EQ(typist.line.cursor, GetParam().cursor);
    EXPECT_EQ(typist.edits.Searching() ? typist.edits.SearchPrompt() : L"", GetParam().prompt);
    ExpectAllPlayed(typist);
}

const Searched kSearches[] = {
    {"hangul_finds_the_newest_answer_with_it", kCtrlR + "길", L"홍길순", 1, L"(reverse-i-search)`길': "},
    {"ctrl_r_again_goes_older", kCtrlR + "길" + kCtrlR, L"홍길동", 1, L"(reverse-i-search)`길': "},
    {"narrowed_as_typed", kCtrlR + "길동", L"홍길동", 1, L"(reverse-i-search)`길동': "},
    {"the_answer_shown_may_still_do", kCtrlR + "길순", L"홍길순", 1, L"(reverse-i-search)`길순': "},
    {"a_blank_narrows_too", kCtrlR + "길 ", L"홍길순", 1, L"(failed reverse-i-search)`길 ': "},
    {"ctrl_r_alone_shows_the_newest", kCtrlR + kCtrlR, L"홍길순", 0, L"(reverse-i-search)`': "},
    {"a_pattern_no_answer_has", "가" + kCtrlR + "뷁", L"가", 1, L"(failed reverse-i-search)`뷁': "},
    {"a_pattern_that_fails_keeps_the_answer_shown", kCtrlR + "길뷁", L"홍길순", 1,
     L"(failed reverse-i-search)`길뷁': "},
    {"ctrl_r_past_the_oldest_fails", kCtrlR + "길" + kCtrlR + kCtrlR, L"홍길동", 1,
     L"(failed reverse-i-search)`길': "},
    {"backspace_takes_back_a_failed_character", kCtrlR + "길뷁" + kBackspace, L"홍길순", 1,
     L"(reverse-i-search)`길': "},
    {"backspace_takes_back_ctrl_r", kCtrlR + "길" + kCtrlR + kBackspace, L"홍길순", 1, L"(reverse-i-search)`길': "},
    {"backspace_goes_back_to_the_answer_shown", kCtrlR + "길" + kCtrlR + "동" + kBackspace, L"홍길동", 1,
     L"(reverse-i-search)`길': "},
    {"backspace_back_to_before_the_search", "가" + kCtrlR + "영" + kBackspace, L"가", 1, L"(reverse-i-search)`': "},
    {"backspace_with_nothing_to_take_back", "가" + kCtrlR + kBackspace, L"가", 1, L"(reverse-i-search)`': "},
    // Ctrl-R past the oldest answer fails; a character typed after it
    // searches again from the answer shown, and finds it there.
    {"a_character_after_ctrl_r_failed_past_the_oldest_finds_again", kCtrlR + "길" + kCtrlR + kCtrlR + "동", L"홍길동", 1,
     L"(reverse-i-search)`길동': "},
    {"ctrl_g_gives_up", "가" + kCtrlR + "영" + kCtrlG, L"가", 1, L""},
    // A second search in the same line starts afresh: from the newest
    // answer, with nothing searched for and no step to take back.
    {"a_second_search_starts_from_the_newest", kCtrlR + "영" + kEnd + kCtrlR + "길", L"홍길순", 1,
     L"(reverse-i-search)`길': "},
    {"a_second_search_after_one_that_failed", kCtrlR + "뷁" + kEnd + kCtrlR, L"", 0, L"(reverse-i-search)`': "},
    {"backspace_in_a_second_search_has_nothing_to_take_back", kCtrlR + "길" + kCtrlR + kEnd + kCtrlR + kBackspace,
     L"홍길동", 3, L"(reverse-i-search)`': "},
    // What is text narrows the search, to the last character before C1's
    // and from the first after them; a control character ends it, and acts.
    {"tilde_narrows", kCtrlR + "~", L"", 0, L"(failed reverse-i-search)`~': "},
    {"no_break_space_narrows", kCtrlR + "\xc2\xa0", L"", 0, L"(failed reverse-i-search)`\u00a0': "},
    {"the_first_c1_character_ends_it", kCtrlR + "길" + kC1First, L"홍길순", 1, L""},
    {"the_last_c1_character_ends_it", kCtrlR + "길" + kC1Last, L"홍길순", 1, L""},
    {"ctrl_underscore_ends_it_and_undoes_it", "가" + kCtrlR + "길" + kUndo, L"가", 1, L""},
    {"an_editing_key_ends_it_on_the_answer", kCtrlR + "영" + kEnd + "나", L"영업나", 3, L""},
    {"a_cutting_key_ends_it_and_cuts", kCtrlR + "길동" + kCtrlK, L"홍", 1, L""},
    // Up and Down go on from the answer found.
    {"up_after_a_search_goes_older", kCtrlR + "영" + kUp, L"홍길동", 3, L""},
    {"down_after_a_search_goes_newer", kCtrlR + "영" + kDown, L"홍길순", 3, L""},
    {"down_past_the_newest_gives_back_the_line_typed", "가" + kCtrlR + "영" + kDown + kDown, L"가", 1, L""},
    {"up_after_giving_up_starts_from_the_newest", "가" + kCtrlR + "영" + kCtrlG + kUp, L"홍길순", 3, L""},
    {"up_after_a_search_that_found_nothing", kCtrlR + "뷁" + kUp, L"홍길순", 3, L""},
    {"down_after_a_search_that_found_nothing_goes_on_from_the_answer_shown", "가" + kUp + kCtrlR + "뷁" + kEnd + kDown,
     L"가", 1, L""},
    {"up_after_a_search_begun_on_an_earlier_answer", kUp + kCtrlR + "동" + kDown + kDown + kDown, L"", 0, L""},
    // Up and Down alone.
    {"up_twice", kUp + kUp, L"영업", 2, L""},
    {"up_at_the_oldest_stays", kUp + kUp + kUp + kUp, L"홍길동", 3, L""},
    {"down_gives_back_the_line_typed_whole", "가나" + kLeft + kUp + kUp + kDown + kDown, L"가나", 2, L""},
    {"an_answer_changed_is_not_kept", kUp + "Z" + kUp + kDown, L"홍길순", 3, L""},
    {"a_new_line_starts_from_the_newest", kUp + kUp + kEnter + kUp, L"영업", 2, L""},
    {"a_new_line_after_an_answer_not_kept_starts_from_the_newest", kUp + kUp + kDown + kEnter + kUp, L"홍길순", 3, L""},
};

INSTANTIATE_TEST_SUITE_P(Keys, Searches, testing::ValuesIn(kSearches),
                         [](const testing::TestParamInfo<Searched>& info) { return std::string(info.param.name); });

// ---- A search stepped back, key by key -------------------------------------------------
// Each Backspace takes back one step of the search, a character typed or a
// Ctrl-R, failed or not: the answer shown and the prompt are as they were
// before that step, down to the line before the search. One more Backspace
// there takes back nothing, and the search goes on. The answers before are
// 홍길동, 영업 and 홍길순.

struct SearchStep
{
    std::string keys;
    std::wstring line;
    std::size_t cursor;
    std::wstring prompt;
};

struct SteppedBack
{
    const char* name;
    std::string before;              // typed before the search
    std::vector<SearchStep> steps;   // each checked after its keys
};

class SearchSteps : public LineEditsTest, public testing::WithParamInterface<SteppedBack>
{
};

TEST_P(SearchSteps, ShowWhatEachStepShowed)
{
    Typist typist;
    Answer(typist);
    typist.Type(GetParam().before);
    for (std::size_t at = 0; at < GetParam().steps.size(); ++at) {
        const SearchStep& step = GetParam().steps[at];
        SCOPED_TRACE(testing::Message() << "after step " << at + 1);
        typist.Type(step.keys);
        EXPECT_EQ(typist.line.text, step.line);
        EXPECT_EQ(typist.line.cursor, step.cursor);
        ASSERT_TRUE(typist.edits.Searching());
        EXPECT_EQ(typist.edits.SearchPrompt(), step.prompt);
    }
    ExpectAllPlayed(typist);
}

const std::wstring kSearching = L"(reverse-i-search)`': ";
const std::wstring kSearchingFor길 = L"(reverse-i-search)`길': ";

const SteppedBack kSteppedBack[] = {
    {"two_characters_back_to_the_start_and_one_past_it", "",
     {{kCtrlR + "길", L"홍길순", 1, kSearchingFor길},
      {"동", L"홍길동", 1, L"(reverse-i-search)`길동': "},
      {kBackspace, L"홍길순", 1, kSearchingFor길},
      {kBackspace, L"", 0, kSearching},
      {kBackspace, L"", 0, kSearching}}},
    {"a_character_ctrl_r_and_a_failed_character", "가",
     {{kCtrlR, L"가", 1, kSearching},
      {"길", L"홍길순", 1, kSearchingFor길},
      {kCtrlR, L"홍길동", 1, kSearchingFor길},
      {"뷁", L"홍길동", 1, L"(failed reverse-i-search)`길뷁': "},
      {kBackspace, L"홍길동", 1, kSearchingFor길},
      {kBackspace, L"홍길순", 1, kSearchingFor길},
      {kBackspace, L"가", 1, kSearching},
      {kBackspace, L"가", 1, kSearching}}},
    {"ctrl_r_twice_with_nothing_searched_for", "",
     {{kCtrlR + kCtrlR, L"홍길순", 0, kSearching},
      {kCtrlR, L"영업", 0, kSearching},
      {kBackspace, L"홍길순", 0, kSearching},
      {kBackspace, L"", 0, kSearching}}},
    {"a_failed_ctrl_r_and_the_character_that_finds_again", "",
     {{kCtrlR + "길" + kCtrlR, L"홍길동", 1, kSearchingFor길},
      {kCtrlR, L"홍길동", 1, L"(failed reverse-i-search)`길': "},
      {"동", L"홍길동", 1, L"(reverse-i-search)`길동': "},
      {kBackspace, L"홍길동", 1, L"(failed reverse-i-search)`길': "},
      {kBackspace, L"홍길동", 1, kSearchingFor길},
      {kBackspace, L"홍길순", 1, kSearchingFor길}}},
};

INSTANTIATE_TEST_SUITE_P(Keys, SearchSteps, testing::ValuesIn(kSteppedBack),
                         [](const testing::TestParamInfo<SteppedBack>& info) { return std::string(info.param.name); });

// ---- Answers in a row -----------------------------------------------------------------
// Each answer starts afresh: nothing the answer before it left when Enter
// handed it over (a count, Ctrl-X, the mark, a search going on or ended, a
// row of cuts, the undo steps, Up and Down's place, the line it was typing)
// shows in the next one. What is kept for Ctrl-Y and the answers stay. The
// answers before are 홍길동, 영업 and 홍길순.

struct InARow
{
    const char* name;
    std::string first;     // the keys of an answer, Enter included
    std::wstring answer;   // what it hands over
    std::string second;    // the first keys of the next answer
    std::wstring line;     // where they leave it
    std::size_t cursor;
    std::wstring kept = L"";
};

class AnswersInARow : public LineEditsTest, public testing::WithParamInterface<InARow>
{
};

TEST_P(AnswersInARow, StartAfresh)
{
    Typist typist;
    Answer(typist);
    typist.Type(GetParam().first);
    ASSERT_EQ(typist.answers.size(), 4u) << "the first answer was not handed over, or more than it";
    EXPECT_EQ(typist.answers.back(), GetParam().answer);
    typist.Type(GetParam().second);
    EXPECT_EQ(typist.line.text, GetParam().line);
    EXPECT_EQ(typist.line.cursor, GetParam().cursor);
    EXPECT_EQ(typist.edits.Kept(), GetParam().kept);
    EXPECT_FALSE(typist.edits.Searching());
    ExpectAllPlayed(typist);
}

const InARow kInARow[] = {
    // Alt-2 waits for a key, which Ctrl-Space is not: Enter takes the
    // count, and Alt-D in the next answer cuts one word.
    {"a_count", "가" + kAlt2 + kCtrlSpace + kEnter, L"가", "가 나 다" + kHome + kAltD, L" 나 다", 0, L"가"},
    // Ctrl-X swallows the Enter after it: the second ends the answer, and
    // the next starts with no prefix waiting.
    {"ctrl_x", "가" + kCtrlX + kEnter + kEnter, L"가", "나", L"나", 1},
    {"the_mark", "가나다" + kCtrlSpace + kEnter, L"가나다", "라마" + kCtrlX + kCtrlX + "Z", L"Z라마", 1},
    {"a_search_going_on", kCtrlR + "영" + kEnter, L"영업", "길", L"길", 1},
    {"a_search_that_failed", kCtrlR + "뷁" + kEnter, L"", "가" + kCtrlR + kBackspace + kCtrlG + "나", L"가나", 2},
    {"a_search_ended", kCtrlR + "순" + kEnd + kEnter, L"홍길순", kUp + kUp, L"영업", 2},
    {"a_row_of_cuts", "가나 다라" + kCtrlW + kEnter, L"가나 ", "마바" + kCtrlW, L"", 0, L"마바"},
    {"the_undo_steps", "가나" + kBackspace + kEnter, L"가", "다" + kUndo + kUndo, L"", 0},
    {"up_and_downs_place_after_an_answer_kept", kUp + kUp + kEnter, L"영업", kUp, L"영업", 2},
    {"up_and_downs_place_after_an_answer_not_kept", kUp + kEnter, L"홍길순", kUp + kUp, L"영업", 2},
    {"the_line_being_typed", "가나" + kUp + kEnter, L"홍길순", kUp + kDown, L"", 0},
};

INSTANTIATE_TEST_SUITE_P(Keys, AnswersInARow, testing::ValuesIn(kInARow),
                         [](const testing::TestParamInfo<InARow>& info) { return std::string(info.param.name); });

// ---- The bell ------------------------------------------------------------------------
// A key of the program's own that can do nothing where the cursor is rings
// the bell, as libedit's own keys do, and leaves the line as it was.

struct Refused
{
    const char* name;
    std::string before;
    std::string key;
};

class Bell : public LineEditsTest, public testing::WithParamInterface<Refused>
{
};

TEST_P(Bell, RingsAndLeavesTheLine)
{
    Typist typist;
    Answer(typist);
    typist.Type(GetParam().before);
    const line_edits::Line before = typist.line;
    EXPECT_FALSE(typist.bell);
    typist.Type(GetParam().key);
    EXPECT_TRUE(typist.bell);
    EXPECT_EQ(typist.line, before);
}

const Refused kRefusals[] = {
    {"undo_with_nothing_to_undo", "", kUndo},
    {"ctrl_y_with_nothing_kept", "가", kCtrlY},
    {"ctrl_w_at_the_start", "가" + kHome, kCtrlW},
    {"alt_d_at_the_end", "가", kAltD},
    {"alt_backspace_at_the_start", "가" + kHome, kAltBackspace},
    {"up_at_the_oldest", kUp + kUp + kUp, kUp},
    {"down_on_the_line_typed", "가", kDown},
};

INSTANTIATE_TEST_SUITE_P(Keys, Bell, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// ---- The answers kept ----------------------------------------------------------------

// The newest 1,000, oldest first; an answer the same as the one before it is
// kept once, as is an empty one never.
TEST(History, KeepsTheNewest1000AnswersAndNoneTwiceInARow)
{
    line_edits::History history;
    for (int i = 0; i <= 1000; ++i)
        EXPECT_TRUE(history.Add(std::to_wstring(i)));
    ASSERT_EQ(history.Size(), 1000u);
    EXPECT_EQ(history[0], L"1");
    EXPECT_EQ(history[999], L"1000");

    EXPECT_FALSE(history.Add(L"1000"));
    EXPECT_FALSE(history.Add(L""));
    EXPECT_TRUE(history.Add(L"999"));
    EXPECT_TRUE(history.Add(L"1000"));
    EXPECT_EQ(history[999], L"1000");
    EXPECT_EQ(history[998], L"999");
}

// An answer handed over keeps no line end, and one that was only a line end
// is no answer.
TEST(LineEdits, AnswersAreKeptWithoutTheirLineEnd)
{
    line_edits::LineEdits edits;
    EXPECT_TRUE(edits.Answered(L"영업\n"));
    EXPECT_FALSE(edits.Answered(L"영업"));
    EXPECT_FALSE(edits.Answered(L"\n"));
    ASSERT_EQ(edits.Answers().Size(), 1u);
    EXPECT_EQ(edits.Answers()[0], L"영업");
}

}  // namespace
