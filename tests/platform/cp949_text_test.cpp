// The program's texts, turned from UTF-8 into CP949 while it is compiled
// (src/cp949.h): the same converter, run here, against the C library's iconv
// for every character it takes, and refusing everything else. What the
// program prints is pinned byte for byte by the transcript table; this pins
// every syllable a future text may use.

#include <gtest/gtest.h>

#include <iconv.h>

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cp949.h"
#include "cp949_text.h"

namespace {

// `utf8` as iconv converts it to CP949; empty if it cannot.
std::string IconvCp949(iconv_t converter, std::string utf8)
{
    std::string converted(2 * utf8.size() + 4, '\0');
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    if (::iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
        return "";
    converted.resize(converted.size() - outLeft);
    return converted;
}

// The converter, run: CP949 bytes, or nothing when it refuses.
std::optional<std::string> Converted(std::string_view utf8)
{
    std::string bytes(utf8.size(), '#');
    const std::size_t size = cp949::ToCp949(utf8, bytes.data());
    if (size == cp949::kNotConvertible)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes)
        hex += std::string{digits[byte >> 4], digits[byte & 15], ' '};
    return hex;
}

std::string Utf8(char32_t character)
{
    return {static_cast<char>(0xE0 | character >> 12), static_cast<char>(0x80 | (character >> 6 & 0x3F)),
            static_cast<char>(0x80 | (character & 0x3F))};
}

// ---- What the converter takes --------------------------------------------------

class Cp949Text : public testing::Test
{
protected:
    void SetUp() override
    {
        converter = ::iconv_open("CP949", "UTF-8");
        ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP949 converter";
    }
    void TearDown() override
    {
        if (converter != reinterpret_cast<iconv_t>(-1))
            ::iconv_close(converter);
    }

    iconv_t converter = reinterpret_cast<iconv_t>(-1);
};

// KS X 1001 has 2,350 of the 11,172 syllables, and the table no bit beyond them.
TEST(Cp949Table, HoldsTheSyllablesOfKsX1001)
{
    int set = 0;
    for (unsigned char byte : cp949::kHangulInKsX1001)
        set += std::popcount(byte);
    EXPECT_EQ(set, 2350);
    EXPECT_EQ(sizeof cp949::kHangulInKsX1001, (11172u + 7) / 8);
    EXPECT_EQ(cp949::kHangulInKsX1001[11172 / 8] >> 11172 % 8, 0) << "bits past U+D7A3";
}

TEST_F(Cp949Text, EverySyllableAsIconvConvertsIt)
{
    std::string all, allExpected;
    int wrong = 0;
    for (char32_t syllable = 0xAC00; syllable <= 0xD7A3; ++syllable) {
        const std::string expected = IconvCp949(converter, Utf8(syllable));
        ASSERT_EQ(expected.size(), 2u) << "iconv has no CP949 for U+" << std::hex << static_cast<unsigned>(syllable);
        const auto converted = Converted(Utf8(syllable));
        if ((!converted || *converted != expected) && ++wrong <= 10)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(syllable) << ": " << (converted ? Hex(*converted) : "refused")
                          << ", iconv " << Hex(expected);
        all += Utf8(syllable);
        allExpected += expected;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Converted(all), allExpected) << "all in one text";
}

TEST_F(Cp949Text, EveryAsciiByteAsItIs)
{
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(Converted(one), IconvCp949(converter, one)) << "byte " << byte;
        EXPECT_EQ(Converted("가" + one + "힣"), Cp949Of("가") + one + Cp949Of("힣")) << "byte " << byte;
    }
}

// The program's own text, at compile time: the bytes, their number, and the
// NUL after them that c_str() promises.
TEST(Cp949CompiledText, HoldsItsBytesAndEndsInNul)
{
    static constexpr cp949::Text menu("메뉴 1.추가");
    static_assert(menu.size() == 11);
    EXPECT_EQ(std::string_view(menu), "\xB8\xDE\xB4\xBA 1.\xC3\xDF\xB0\xA1");
    EXPECT_EQ(menu.c_str()[menu.size()], '\0');
    static constexpr cp949::Text empty("");
    EXPECT_EQ(std::string_view(empty), "");
    EXPECT_STREQ(empty.c_str(), "");
}

// ---- What it refuses -------------------------------------------------------------
// Anything but ASCII and Hangul syllables: a text with one such character,
// wherever it stands, is refused whole (at compile time, the build stops).

struct Refused
{
    const char* name;
    std::string utf8;
};

void PrintTo(const Refused& refused, std::ostream* os)
{
    *os << refused.name;
}

class Cp949TextRefuses : public testing::TestWithParam<Refused>
{
};

const Refused kRefused[] = {
    {"u_abff_before_the_syllables", "\xEA\xAF\xBF"},
    {"u_d7a4_after_the_syllables", "\xED\x9E\xA4"},
    {"compatibility_jamo_u_3131", "ㄱ"},
    {"degree_sign", "°"},
    {"middle_dot", "·"},
    {"e_acute", "é"},
    {"emoji", "\U0001F600"},
    {"lone_continuation_byte", "\x80"},
    {"byte_ff", "\xFF"},
    {"syllable_cut_short_at_the_end", "\xEA\xB0"},
    {"second_byte_no_continuation", "\xEA\xF0\x80"},   // 가's bits, but for the top two
    {"third_byte_no_continuation", "\xEA\xB0\xC0"},
    {"lead_byte_of_no_three_byte_form", "\xFA\xB0\x80"},
    {"syllable_cut_short_by_a_letter", "\xEA\xB0" "a"},
    {"lead_byte_alone_at_the_end", "\xEA"},
    {"syllable_overlong_in_four_bytes", "\xF0\x8A\xB0\x80"},
    {"surrogate", "\xED\xA0\x80"},
};

// Each text also as the start of a longer one, whose next bytes would
// complete a character cut short if the converter read past its end.
TEST_P(Cp949TextRefuses, ACharacterAnywhereInTheText)
{
    const std::string& character = GetParam().utf8;
    for (const std::string& text : {character, "가" + character, character + "가", "a" + character + "b"}) {
        EXPECT_EQ(Converted(text), std::nullopt) << Hex(text);
        const std::string longer = text + "\x80\x80";
        EXPECT_EQ(Converted(std::string_view(longer).substr(0, text.size())), std::nullopt) << Hex(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, Cp949TextRefuses, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
