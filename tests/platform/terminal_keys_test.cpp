// The key reader (src/terminal_keys.h): the bytes terminals send for their
// keys, in every form xterm, rxvt, the Linux console, tmux and screen use,
// and what is read from them. A sequence the reader does not know gives no
// key, and none of its bytes is typed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_keys.h"

namespace {

using terminal_keys::Key;
using terminal_keys::KeyName;
using terminal_keys::KeyReader;
using terminal_keys::kAlt;
using terminal_keys::kCtrl;
using terminal_keys::kShift;

Key Typed(char32_t character, unsigned modifiers = 0) { return Key{KeyName::Character, character, modifiers, 0}; }
Key Named(KeyName name, unsigned modifiers = 0) { return Key{name, 0, modifiers, 0}; }
Key F(int number, unsigned modifiers = 0) { return Key{KeyName::Function, 0, modifiers, number}; }

std::vector<Key> Read(const std::string& bytes)
{
    KeyReader reader;
    std::vector<Key> keys;
    for (char byte : bytes) {
        if (const auto key = reader.Feed(static_cast<unsigned char>(byte)))
            keys.push_back(*key);
    }
    return keys;
}

struct Sent
{
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

class Keys : public testing::TestWithParam<Sent>
{
};

TEST_P(Keys, AreReadWhole)
{
    EXPECT_EQ(Read(GetParam().bytes), GetParam().keys);
}

// Each key between two characters, so that a tail left by a sequence, or a
// character it swallowed, shows.
std::vector<Key> Between(std::vector<Key> keys)
{
    keys.insert(keys.begin(), Typed(U'가'));
    keys.push_back(Typed(U'Z'));
    return keys;
}

const Sent kSent[] = {
    // Characters.
    {"ascii_and_hangul", "a가\xf0\x9f\x98\x80", {Typed('a'), Typed(U'가'), Typed(U'\U0001F600')}},
    {"control_characters", "\x01\x7f\r\t", {Typed(0x01), Typed(0x7F), Typed('\r'), Typed('\t')}},
    // Every length of UTF-8, each lead byte's range at both ends: what CP949
    // has beside Hangul (°, ±, ·, ×) is led by C2 and C3.
    {"two_bytes_led_by_c2", "가\xc2\x80°±·\xc2\xbfZ",
     Between({Typed(0x80), Typed(U'°'), Typed(U'±'), Typed(U'·'), Typed(0xBF)})},
    {"two_bytes_led_by_c3_to_de", "가×é\xde\xbfZ", Between({Typed(U'×'), Typed(U'é'), Typed(0x7BF)})},
    {"two_bytes_led_by_df", "가\xdf\x80\xdf\xbfZ", Between({Typed(0x7C0), Typed(0x7FF)})},
    {"three_bytes_led_by_e0", "가\xe0\xa0\x80\xe0\xbf\xbfZ", Between({Typed(0x800), Typed(0xFFF)})},
    {"three_bytes_led_by_e1_to_ec", "가\xe1\x80\x80\xec\xbf\xbfZ", Between({Typed(0x1000), Typed(0xCFFF)})},
    {"three_bytes_led_by_ed", "가\xed\x80\x80힣\xed\x9f\xbfZ", Between({Typed(0xD000), Typed(U'힣'), Typed(0xD7FF)})},
    {"three_bytes_led_by_ee_and_ef", "가\xee\x80\x80\xef\xbf\xbd\xef\xbf\xbfZ",
     Between({Typed(0xE000), Typed(0xFFFD), Typed(0xFFFF)})},
    {"four_bytes", "가\xf0\x90\x80\x80\xf1\x80\x80\x80\xf3\xbf\xbf\xbf\xf4\x8f\xbf\xbfZ",
     Between({Typed(0x10000), Typed(0x40000), Typed(0xFFFFF), Typed(0x10FFFF)})},
    // Home and End in every form.
    {"home_csi_h", "가\x1b[HZ", Between({Named(KeyName::Home)})},
    {"home_ss3_h", "가\x1bOHZ", Between({Named(KeyName::Home)})},
    {"home_vt220", "가\x1b[1~Z", Between({Named(KeyName::Home)})},
    {"home_rxvt", "가\x1b[7~Z", Between({Named(KeyName::Home)})},
    {"end_csi_f", "가\x1b[FZ", Between({Named(KeyName::End)})},
    {"end_ss3_f", "가\x1bOFZ", Between({Named(KeyName::End)})},
    {"end_vt220", "가\x1b[4~Z", Between({Named(KeyName::End)})},
    {"end_rxvt", "가\x1b[8~Z", Between({Named(KeyName::End)})},
    {"delete", "가\x1b[3~Z", Between({Named(KeyName::Delete)})},
    // Arrows, plain and with modifiers.
    {"arrows_csi", "가\x1b[A\x1b[B\x1b[C\x1b[DZ",
     Between({Named(KeyName::Up), Named(KeyName::Down), Named(KeyName::Right), Named(KeyName::Left)})},
    {"arrows_ss3", "가\x1bOA\x1bOB\x1bOC\x1bODZ",
     Between({Named(KeyName::Up), Named(KeyName::Down), Named(KeyName::Right), Named(KeyName::Left)})},
    {"ctrl_left_xterm", "가\x1b[1;5DZ", Between({Named(KeyName::Left, kCtrl)})},
    {"ctrl_right_xterm", "가\x1b[1;5CZ", Between({Named(KeyName::Right, kCtrl)})},
    {"ctrl_left_modifier_alone", "가\x1b[5DZ", Between({Named(KeyName::Left, kCtrl)})},
    {"ctrl_left_and_right_rxvt", "가\x1bOd\x1bOcZ", Between({Named(KeyName::Left, kCtrl), Named(KeyName::Right, kCtrl)})},
    {"alt_left_xterm", "가\x1b[1;3DZ", Between({Named(KeyName::Left, kAlt)})},
    {"alt_left_rxvt", "가\x1b\x1b[DZ", Between({Named(KeyName::Left, kAlt)})},
    {"alt_left_rxvt_then_left", "가\x1b\x1b[D\x1b[DZ", Between({Named(KeyName::Left, kAlt), Named(KeyName::Left)})},
    {"shift_left_xterm", "가\x1b[1;2DZ", Between({Named(KeyName::Left, kShift)})},
    {"shift_left_rxvt", "가\x1b[dZ", Between({Named(KeyName::Left, kShift)})},
    {"ctrl_left_ss3_modifier", "가\x1bO5DZ", Between({Named(KeyName::Left, kCtrl)})},
    {"shift_f1_ss3_with_two_parameters", "가\x1bO1;2PZ", Between({F(1, kShift)})},
    {"ctrl_home_rxvt", "가\x1b[7^Z", Between({Named(KeyName::Home, kCtrl)})},
    {"shift_end_rxvt", "가\x1b[8$Z", Between({Named(KeyName::End, kShift)})},
    {"ctrl_shift_home_rxvt_ends_in_the_first_final_byte", "가\x1b[7@Z", Between({Named(KeyName::Home, kCtrl | kShift)})},
    {"ctrl_delete", "가\x1b[3;5~Z", Between({Named(KeyName::Delete, kCtrl)})},
    // Page keys, Insert and function keys.
    {"page_keys", "가\x1b[5~\x1b[6~Z", Between({Named(KeyName::PageUp), Named(KeyName::PageDown)})},
    {"insert", "가\x1b[2~Z", Between({Named(KeyName::Insert)})},
    {"f1_to_f4_ss3", "가\x1bOP\x1bOSZ", Between({F(1), F(4)})},
    {"f1_csi_with_ctrl", "가\x1b[1;5PZ", Between({F(1, kCtrl)})},
    {"f5_and_f12", "가\x1b[15~\x1b[24~Z", Between({F(5), F(12)})},
    {"ctrl_f5", "가\x1b[15;5~Z", Between({F(5, kCtrl)})},
    {"f1_and_f5_linux_console", "가\x1b[[A\x1b[[EZ", Between({F(1), F(5)})},
    // Parameters with every digit: F8 is 19, F9 20.
    {"f8_and_f9", "가\x1b[19~\x1b[20~Z", Between({F(8), F(9)})},
    {"meta_left_modifier_9", "가\x1b[1;9DZ", Between({Named(KeyName::Left, terminal_keys::kMeta)})},
    // Alt and the Escape key.
    {"alt_b_f_d", "\x1b" "b\x1b" "f\x1b" "d", {Typed('b', kAlt), Typed('f', kAlt), Typed('d', kAlt)}},
    {"the_key_after_alt_b_is_plain", "\x1b" "bc", {Typed('b', kAlt), Typed('c')}},
    {"alt_space", "\x1b b", {Typed(' ', kAlt), Typed('b')}},
    {"alt_backspace", "\x1b\x7f", {Typed(0x7F, kAlt)}},
    {"alt_with_hangul_types_it", "\x1b가", {Typed(U'가')}},
    {"escape_escape_character", "\x1b\x1b" "b", {Typed('b', kAlt)}},
    {"alt_x_and_alt_underscore", "\x1bX\x1b_", {Typed('X', kAlt), Typed('_', kAlt)}},
    // ESC before Enter or Tab is no Alt: the key is read as it is.
    {"escape_then_enter", "\x1b\r", {Typed('\r')}},
    {"escape_then_tab", "\x1b\t", {Typed('\t')}},
    {"alt_backspace_as_ctrl_h", "\x1b\x08", {Typed(0x08, kAlt)}},
    // The keypad in application mode.
    {"keypad", "\x1bOp\x1bOy\x1bOk\x1bOM", {Typed('0'), Typed('9'), Typed('+'), Typed('\r')}},
    {"keypad_every_key",
     "가\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy\x1bOX\x1bOMZ",
     Between({Typed('*'), Typed('+'), Typed(','), Typed('-'), Typed('.'), Typed('/'), Typed('0'), Typed('1'),
              Typed('2'), Typed('3'), Typed('4'), Typed('5'), Typed('6'), Typed('7'), Typed('8'), Typed('9'),
              Typed('='), Typed('\r')})},
    {"keypad_equals", "가\x1bOXZ", Between({Typed('=')})},
    {"keypad_with_ctrl", "가\x1bO5X\x1bO5kZ", Between({Typed('=', kCtrl), Typed('+', kCtrl)})},
    // Sequences no key has: nothing, and nothing of them typed.
    {"unknown_final", "가\x1b[1;5zZ", Between({})},
    {"unknown_number", "가\x1b[99~Z", Between({})},
    {"private_parameters", "가\x1b[?1;2cZ", Between({})},
    {"intermediate_byte", "가\x1b[1 qZ", Between({})},
    {"the_last_intermediate_byte", "가\x1b[1/DZ", Between({})},
    {"mouse_sgr", "가\x1b[<0;12;5MZ", Between({})},
    // An intermediate byte makes a sequence no key has, though without it
    // the rest would be one: Left, Delete, F1.
    {"intermediate_byte_before_a_letter", "가\x1b[1 DZ", Between({})},
    {"intermediate_byte_before_a_tilde", "가\x1b[3 ~Z", Between({})},
    {"intermediate_byte_in_a_single_shift", "가\x1bO PZ", Between({})},
    {"dollar_after_two_numbers_is_an_intermediate_byte", "가\x1b[1;2$DZ", Between({})},
    {"very_long_parameters", "가\x1b[" + std::string(5000, '1') + ";5DZ", Between({})},
    // Parameters are kept up to 16 bytes: Ctrl-Left with its 1 written in
    // 14 digits is read, in 15 it is no key.
    {"parameters_of_16_bytes", "가\x1b[" + std::string(13, '0') + "1;5DZ", Between({Named(KeyName::Left, kCtrl)})},
    {"parameters_of_17_bytes", "가\x1b[" + std::string(14, '0') + "1;5DZ", Between({})},
    {"unknown_single_shift", "가\x1bO~Z", Between({})},
    {"linux_console_form_unknown", "가\x1b[[1~Z", Between({})},
    {"linux_console_form_with_a_second_bracket", "가\x1b[[[AZ", Between({Typed('A')})},
    {"mode_report_with_dollar", "가\x1b[?1;2$y\x1b[1;2$yZ", Between({})},
    // A sequence no key has takes nothing from the key after it.
    {"a_key_after_a_sequence_with_an_intermediate_byte", "\x1b[1 D\x1b[D", {Named(KeyName::Left)}},
    {"a_key_after_parameters_too_long", "\x1b[" + std::string(20, '1') + "D\x1bOD", {Named(KeyName::Left)}},
    {"a_key_after_an_unknown_linux_console_form", "\x1b[[1~\x1b[[A", {F(1)}},
    // Strings: a title, a terminal's report of its colours; no key.
    {"string_ended_by_bell", "가\x1b]0;a title~\x07Z", Between({})},
    {"string_ended_by_escape_backslash", "가\x1b]11;rgb:0/0/0\x1b\\Z", Between({})},
    {"device_control_string", "가\x1bP1$r0m\x1b\\Z", Between({})},
    // Alt-] and Alt-Shift-P begin a report; a key that no report has ends it.
    {"report_ended_by_hangul", "\x1b]나다", {Typed(U'나'), Typed(U'다')}},
    // A sequence broken off by what cannot be part of it: dropped, and what
    // broke it read afresh.
    {"sequence_broken_by_escape", "\x1b[1;5\x1b[D", {Named(KeyName::Left)}},
    {"sequence_broken_by_hangul", "\x1b[1가", {Typed(U'가')}},
    {"sequence_broken_by_enter", "\x1b[1\r", {Typed('\r')}},
    {"linux_console_form_broken_by_escape", "\x1b[[\x1b[D", {Named(KeyName::Left)}},
    {"string_broken_by_enter", "\x1b]0;t\r", {Typed('\r')}},
    {"string_broken_by_backspace", "\x1b]0;t\x7f", {Typed(0x7F)}},
    // Bytes that are no UTF-8 give nothing; what follows them is read.
    {"stray_continuation", "\x80" "a", {Typed('a')}},
    {"stray_continuations_in_a_row", "\x80\xbf\xbf\xbf" "a", {Typed('a')}},   // no lead byte among them
    {"stray_continuation_after_a_character", "\xc2\xb0\x80" "a", {Typed(U'°'), Typed('a')}},
    {"escape_then_a_stray_continuation", "\x1b\x80" "a", {Typed('a')}},
    {"cut_character", "\xea\xb0" "a", {Typed('a')}},
    {"overlong", "\xc0\xaf\xe0\x80\xaf" "a", {Typed('a')}},
    {"surrogates_first_and_last", "\xed\xa0\x80\xed\xbf\xbf" "a", {Typed('a')}},
    {"beyond_unicode", "\xf4\x90\x80\x80\xf5" "a", {Typed('a')}},
};

INSTANTIATE_TEST_SUITE_P(Sent, Keys, testing::ValuesIn(kSent),
                         [](const testing::TestParamInfo<Sent>& info) { return std::string(info.param.name); });

// A reader in the middle of a sequence says so, and which bytes belong to
// it.
TEST(KeyReader, SaysWhenASequenceIsUnderWay)
{
    KeyReader reader;
    for (char byte : std::string("\x1b[1;5")) {
        EXPECT_TRUE(reader.Continues(static_cast<unsigned char>(byte)) || !reader.InASequence());
        EXPECT_FALSE(reader.Feed(static_cast<unsigned char>(byte)));
        EXPECT_TRUE(reader.InASequence());
    }
    EXPECT_FALSE(reader.Continues('\r'));
    EXPECT_EQ(reader.Feed('D'), Named(KeyName::Left, kCtrl));
    EXPECT_FALSE(reader.InASequence());
}

// ---- Escape sequences out of typed text ------------------------------------------
// Where the terminal edits lines itself, the keys it cannot edit with come
// inside the line: they are taken out, and every other byte stays.

struct Stripped
{
    const char* name;
    std::vector<std::string> pieces;   // the text as it is read, piece by piece
    std::string kept;
};

class Filter : public testing::TestWithParam<Stripped>
{
};

TEST_P(Filter, TakesOutTheSequencesOnly)
{
    terminal_keys::SequenceFilter filter;
    std::string kept;
    for (std::string piece : GetParam().pieces)
        kept.append(piece.data(), filter.Strip(piece.data(), piece.size()));
    EXPECT_EQ(kept, GetParam().kept);
}

const Stripped kStripped[] = {
    {"arrow_inside_a_line", {"가나\x1b[DZ\n"}, "가나Z\n"},
    {"sequence_cut_between_reads", {"가\x1b[1;", "5D나\n"}, "가나\n"},
    {"escape_alone_at_the_end_of_a_read", {"가\x1b", "b나\n"}, "가나\n"},
    {"every_other_byte_as_it_is", {"\xff가\t\x7f\x01\n"}, "\xff가\t\x7f\x01\n"},
    {"escape_before_hangul", {"\x1b가\n"}, "가\n"},
    {"sequence_broken_by_enter", {"가\x1b[1\n"}, "가\n"},
    {"title_string", {"가\x1b]0;x\x07나\n"}, "가나\n"},
    {"escape_before_enter", {"가\x1b\n"}, "가\n"},
};

INSTANTIATE_TEST_SUITE_P(Typed, Filter, testing::ValuesIn(kStripped),
                         [](const testing::TestParamInfo<Stripped>& info) { return std::string(info.param.name); });

}  // namespace
