// How CP949 bytes form characters: what a terminal or a console that shows
// the program's text as characters needs to know, on every platform.

#pragma once

#include <cstddef>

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

}  // namespace cp949
