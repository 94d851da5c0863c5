// Converting between the program's CP949 and a terminal's UTF-8 on POSIX
// systems, by the C library's iconv as the streams reach it
// (posix_system.h): one character shown at a time from CP949 (Utf8Table),
// and what is typed or drawn from UTF-8 (Cp949Writer).

#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

// One iconv conversion, closed when it goes; not open when the C library
// has no converter for the pair.
class Converter
{
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_converter != reinterpret_cast<iconv_t>(-1); }

    // Converts what `in` holds into `out`, as iconv does: both are moved on
    // past what was converted. The conversion starts afresh each time.
    std::size_t operator()(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) const;

private:
    iconv_t m_converter;
};

// The UTF-8 of each CP949 character, as iconv gives it. Asking iconv for
// every character of a long session would cost more than writing it, so
// each character is converted once, the first time a character of its row
// (its lead byte, or the single bytes) is shown, and looked up after that. A
// character iconv cannot convert (a lead byte alone, a pair CP949 leaves
// undefined, 0x80 or 0xFF) shows as '?', and so does a control byte.
class Utf8Table
{
public:
    struct Utf8
    {
        unsigned char length;
        char bytes[3];   // a character of CP949 is in the BMP: 3 bytes of UTF-8 at most

        std::string_view View() const { return {bytes, length}; }
    };

    explicit Utf8Table(const Converter& toUtf8) : m_toUtf8(toUtf8) {}

    // The UTF-8 of a character of 1 or 2 bytes, as the cutter gives them.
    const Utf8& Of(const char* character, std::size_t length)
    {
        const auto first = static_cast<unsigned char>(character[0]);
        const std::size_t row = length == 1 ? 0 : first - 0x81 + 1;
        if (!m_filled[row])
            Fill(row, first);
        if (length == 1)
            return m_singles[first];
        return m_pairs[row - 1][static_cast<unsigned char>(character[1]) - kFirstTrail];
    }

private:
    static constexpr unsigned kFirstTrail = 0x41;

    void Fill(std::size_t row, unsigned char lead);
    Utf8 Convert(const char* character, std::size_t length) const;

    const Converter& m_toUtf8;
    std::array<bool, 1 + 126> m_filled{};                      // the singles, then a row per lead byte
    std::array<Utf8, 256> m_singles{};
    std::array<std::array<Utf8, 0xFE - kFirstTrail + 1>, 126> m_pairs{};   // [lead - 0x81][trail - 0x41]
};

// Typed or drawn UTF-8 into CP949, which never takes more bytes than UTF-8
// does. A character CP949 has no code for becomes one '?', and so does each
// byte that is no UTF-8. A character cut off at the end of the input is
// left for the next piece.
class Cp949Writer
{
public:
    Cp949Writer(const Converter& toCp949, const Converter& toUtf32) : m_toCp949(toCp949), m_toUtf32(toUtf32) {}

    struct Converted
    {
        std::size_t read;      // of the input: the rest is a character not yet whole
        std::size_t written;   // into the output
    };

    Converted operator()(const char* utf8, std::size_t size, char* into, std::size_t room) const;

private:
    std::size_t Unconvertible(char* at, std::size_t left) const;

    const Converter& m_toCp949;
    const Converter& m_toUtf32;
};

}  // namespace platform
