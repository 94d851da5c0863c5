// Converting between CP949 and UTF-8 by iconv (posix_conversions.h).

#include "posix_conversions.h"

#include <algorithm>
#include <cerrno>

#include "cp949.h"
#include "posix_system.h"

namespace platform {
namespace {

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);   // what iconv returns on failure

}  // namespace

// ---- Converter -------------------------------------------------------------

Converter::Converter(const char* to, const char* from) : m_converter(SystemCalls().iconv_open(to, from)) {}

Converter::~Converter()
{
    // The value a failed iconv_open leaves behind is no descriptor, so it must not reach
    // iconv_close.
    if (IsOpen())
        SystemCalls().iconv_close(m_converter);
}

std::size_t Converter::operator()(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) const
{
    // Null buffers put iconv back in its initial state, so nothing left by a conversion that
    // stopped early affects this one.
    SystemCalls().iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
    return SystemCalls().iconv(m_converter, in, inLeft, out, outLeft);
}

// ---- Utf8Table -------------------------------------------------------------

void Utf8Table::Fill(std::size_t row, unsigned char lead)
{
    // Row 0 is the single bytes; a lead byte has row lead - 0x80, so 0x81 fills row 1, kept in
    // m_pairs[0].
    if (row == 0) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char single = static_cast<char>(cp949::IsControlByte(byte) ? '?' : byte);
            m_singles[byte] = Convert(&single, 1);
        }
    } else {
        for (unsigned trail = kFirstTrail; trail <= 0xFE; ++trail) {
            // Slots for bytes that are no trail byte keep length 0.
            if (cp949::IsTrailByte(static_cast<unsigned char>(trail))) {
                const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
                m_pairs[row - 1][trail - kFirstTrail] = Convert(pair, 2);
            }
        }
    }
    m_filled[row] = true;
}

Utf8Table::Utf8 Utf8Table::Convert(const char* character, std::size_t length) const
{
    std::array<char, 2> from{};
    std::copy(character, character + length, from.begin());
    char* in = from.data();
    std::size_t inLeft = length;
    Utf8 utf8{};
    char* out = utf8.bytes;
    std::size_t outLeft = sizeof utf8.bytes;
    // Success alone is not enough: the whole character must be used up and must have given some
    // output.
    if (m_toUtf8(&in, &inLeft, &out, &outLeft) == kFailed || inLeft != 0 || out == utf8.bytes)
        return Utf8{1, {'?'}};
    utf8.length = static_cast<unsigned char>(out - utf8.bytes);
    return utf8;
}

// ---- Cp949Writer -----------------------------------------------------------

Cp949Writer::Converted Cp949Writer::operator()(const char* utf8, std::size_t size, char* into,
                                               std::size_t room) const
{
    char* in = const_cast<char*>(utf8);   // iconv reads it only
    std::size_t inLeft = size;
    char* out = into;
    std::size_t outLeft = room;
    while (inLeft > 0 && outLeft > 0) {
        if (m_toCp949(&in, &inLeft, &out, &outLeft) != kFailed)
            break;
        // The bytes stay unread for the caller to pass again with what follows. With 4 or more
        // left it cannot be a cut-off character, and one byte is skipped below.
        if (errno == EINVAL && inLeft < 4)
            break;   // a character not yet whole
        if (errno == E2BIG)
            break;
        // F0 9F 98 80, a whole character without a CP949 code, is skipped as 4 bytes for one '?';
        // a stray FF as 1.
        const std::size_t skipped = errno == EILSEQ ? Unconvertible(in, inLeft) : 1;
        *out++ = '?';
        --outLeft;
        in += skipped;
        inLeft -= skipped;
    }
    return {size - inLeft, static_cast<std::size_t>(out - into)};
}

// The bytes where iconv stopped: a whole UTF-8 character that CP949 has no
// code for (its length), or bytes that are no UTF-8 (1).
std::size_t Cp949Writer::Unconvertible(char* at, std::size_t left) const
{
    char* in = at;
    std::size_t inLeft = std::min<std::size_t>(left, 4);
    std::array<char, 4> unit;   // room for one character: iconv converts one at most
    char* out = unit.data();
    std::size_t outLeft = unit.size();
    // The result is ignored: with more input behind the first character, running out of room is
    // expected. Only how far `in` moved counts.
    m_toUtf32(&in, &inLeft, &out, &outLeft);
    // At least 1, so that the caller's loop always moves forward.
    return in > at ? static_cast<std::size_t>(in - at) : 1;
}

}  // namespace platform
