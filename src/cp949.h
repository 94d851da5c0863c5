// How CP949 bytes form characters: what a terminal or a console that shows
// the program's text as characters needs to know, on every platform; and
// the program's own texts, written in UTF-8 and turned into CP949 while it
// is compiled.

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cp949_hangul.h"

namespace cp949 {

// A double-byte character is a lead byte and a trail byte. A trail byte may
// lie in the lead bytes' range, so bytes are only ever cut into characters
// from a known boundary: the start of the program's output.
constexpr bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// 0x5B to 0x60 and 0x7B to 0x80 ('[' or '{', say) are never trail bytes.
constexpr bool IsTrailByte(unsigned char byte)
{
    return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A) || (byte >= 0x81 && byte <= 0xFE);
}

// A control byte (C0 but the line end, and DEL) is one a terminal or a
// console acts on rather than shows: it would clear the screen, retitle the
// window or make the terminal answer as if typed. The program prints none
// of its own but the line end, so one comes only with a name or department
// it was given; a screen shows '?' in its place. Pipes and files keep it.
constexpr bool IsControlByte(unsigned char byte)
{
    return (byte < 0x20 && byte != '\n') || byte == 0x7F;
}

// Cuts text written block by block into characters. The program's buffers
// end wherever they are full, often between the two bytes of a character, so
// a lead byte that ends a block waits here for the first byte of the next.
// A lead byte followed by no trail byte is a character of its own, and so is
// the byte after it.
class Cutter
{
public:
    // Hands every character of `bytes` to `take(const char* character,
    // std::size_t length)`: 2 bytes for a lead byte and its trail byte, 1
    // for any other byte, a lead byte alone included. Stops at the first
    // `take` that returns false, and returns false then.
    template <typename Take>
    bool Cut(const char* bytes, std::size_t size, Take&& take)
    {
        std::size_t at = 0;
        if (m_holding && size > 0) {
            m_holding = false;
            if (IsTrailByte(static_cast<unsigned char>(bytes[0]))) {
                const char character[] = {m_held, bytes[0]};
                if (!take(character, 2))
                    return false;
                at = 1;
            } else if (!take(&m_held, 1)) {
                return false;
            }
        }
        while (at < size) {
            if (!IsLeadByte(static_cast<unsigned char>(bytes[at]))) {
                if (!take(bytes + at, 1))
                    return false;
                ++at;
            } else if (at + 1 == size) {
                m_held = bytes[at];
                m_holding = true;
                return true;
            } else {
                const std::size_t length = IsTrailByte(static_cast<unsigned char>(bytes[at + 1])) ? 2 : 1;
                if (!take(bytes + at, length))
                    return false;
                at += length;
            }
        }
        return true;
    }

    // At the end of the output: a lead byte still waiting had no trail byte
    // and goes to `take` alone. False if there was none, or `take` failed.
    template <typename Take>
    bool Finish(Take&& take)
    {
        if (!m_holding)
            return false;
        m_holding = false;
        return take(&m_held, 1);
    }

private:
    char m_held = 0;          // a lead byte that ended the last block
    bool m_holding = false;
};

// ---- The program's texts -----------------------------------------------------
// The source is UTF-8 and the program prints CP949, and no compiler option
// is trusted with the difference: GCC would need -fexec-charset and MSVC
// /execution-charset, which clang-cl rejects, and Clang's -fexec-charset
// takes UTF-8 alone.
// Each text is converted here instead, by the compiler's constant
// evaluation, so every compiler builds the same bytes. The texts are Hangul
// syllables and ASCII, and that is all this converts: anything else stops
// the build.

// The syllables KS X 1001 has before each byte of kHangulInKsX1001, counted
// once, so the rank of a syllable costs two look-ups.
inline constexpr auto kHangulInKsX1001Before = [] {
    std::array<std::uint16_t, sizeof kHangulInKsX1001 + 1> before{};
    for (std::size_t at = 0; at < sizeof kHangulInKsX1001; ++at)
        before[at + 1] = static_cast<std::uint16_t>(before[at] + std::popcount(kHangulInKsX1001[at]));
    return before;
}();

// The two bytes of Hangul syllable number `index` (U+AC00 + index, index
// below 11,172). CP949 keeps KS X 1001's codes and gives the syllables it
// lacks codes of their own, both in Unicode order: the one with rank r among
// the 2,350 that KS X 1001 has is B0A1 + r in rows of 94 (trail bytes A1 to
// FE); the one with rank q among the other 8,822 is the q-th of the
// extension, whose lead bytes 81 to A0 take 178 trail bytes each (41-5A,
// 61-7A, 81-FE) and A1 to C6 take 84 (41-5A, 61-7A, 81-A0).
constexpr std::array<char, 2> HangulSyllable(unsigned index)
{
    const unsigned byte = index / 8, bit = index % 8;
    const unsigned below = (1u << bit) - 1;
    const unsigned inBefore = kHangulInKsX1001Before[byte] + std::popcount(kHangulInKsX1001[byte] & below);
    const auto code = [](unsigned lead, unsigned trail) {
        return std::array<char, 2>{static_cast<char>(lead), static_cast<char>(trail)};
    };
    if (kHangulInKsX1001[byte] >> bit & 1)
        return code(0xB0 + inBefore / 94, 0xA1 + inBefore % 94);

    unsigned rank = index - inBefore;
    unsigned lead = 0x81, perLead = 178;
    if (rank >= 32 * 178) {
        rank -= 32 * 178;
        lead = 0xA1;
        perLead = 84;
    }
    lead += rank / perLead;
    const unsigned column = rank % perLead;
    const unsigned trail = column < 26 ? 0x41 + column : column < 52 ? 0x61 + column - 26 : 0x81 + column - 52;
    return code(lead, trail);
}

// What ToCp949 returns for a text it cannot convert.
inline constexpr std::size_t kNotConvertible = static_cast<std::size_t>(-1);

// Converts UTF-8 `utf8` into `into`, which has room for at least
// utf8.size() bytes (no character grows): ASCII as it is, each Hangul
// syllable (U+AC00 to U+D7A3) as its two bytes. Returns the number of bytes
// written, or kNotConvertible if `utf8` holds anything else, a byte that is
// no UTF-8 included.
constexpr std::size_t ToCp949(std::string_view utf8, char* into)
{
    const auto byte = [utf8](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
    std::size_t size = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        if (byte(at) < 0x80) {
            into[size++] = utf8[at++];
            continue;
        }
        // A syllable is three bytes, 1110xxxx 10xxxxxx 10xxxxxx.
        if ((byte(at) & 0xF0) != 0xE0 || utf8.size() - at < 3 || (byte(at + 1) & 0xC0) != 0x80
            || (byte(at + 2) & 0xC0) != 0x80)
            return kNotConvertible;
        const char32_t character = (byte(at) & 0x0Fu) << 12 | (byte(at + 1) & 0x3Fu) << 6 | (byte(at + 2) & 0x3Fu);
        if (character < 0xAC00 || character > 0xD7A3)
            return kNotConvertible;
        const std::array<char, 2> code = HangulSyllable(character - 0xAC00);
        into[size++] = code[0];
        into[size++] = code[1];
        at += 3;
    }
    return size;
}

// Called only when a text cannot be converted. It is not constexpr, so
// calling it makes the compiler stop with its name in the error.
void TextHasACharacterOtherThanAsciiOrHangulSyllables();

// One of the program's texts, as CP949 bytes: Text("메뉴") is the four bytes
// B8 DE B4 BA. The constructor runs only while the program is compiled.
template <std::size_t N>
class Text
{
public:
    consteval Text(const char (&utf8)[N])
    {
        const std::size_t size = ToCp949(std::string_view(utf8, N - 1), m_bytes.data());
        if (size == kNotConvertible)
            TextHasACharacterOtherThanAsciiOrHangulSyllables();
        m_size = size;
    }

    constexpr operator std::string_view() const { return {m_bytes.data(), m_size}; }
    constexpr const char* c_str() const { return m_bytes.data(); }   // NUL-terminated
    constexpr std::size_t size() const { return m_size; }

private:
    std::array<char, N> m_bytes{};   // the bytes, then NULs: none is longer than its UTF-8
    std::size_t m_size = 0;
};

// A text of the program's own, written kText<"메뉴">: turned into CP949 while
// the program is compiled, as Text("메뉴") is, and kept once among the
// program's constants. Printing it copies it from there; a Text("...") made
// where it is printed would first be built on the stack each time, and the
// copy that reads it back soon after can stall the processor.
template <std::size_t N>
struct Utf8Literal
{
    consteval Utf8Literal(const char (&utf8)[N]) { std::copy_n(utf8, N, bytes); }
    char bytes[N];
};

template <Utf8Literal utf8>
inline constexpr Text kText(utf8.bytes);

}  // namespace cp949
