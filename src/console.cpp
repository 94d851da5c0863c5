// The program's standard streams, with their own buffers so that every
// failure to read or write is seen. What the system does below them, and
// every difference between platforms, is in the platform's file
// (src/platform.h).

#include "console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cp949.h"
#include "decimal.h"
#include "platform.h"

namespace {

constexpr cp949::Text kWriteFailed("표준 출력에 쓰지 못했습니다");   // could not write standard output
constexpr cp949::Text kReadFailed("표준 입력을 읽지 못했습니다");    // could not read standard input

}  // namespace

// ---- Output ----------------------------------------------------------------

Output out;

// Any number in any width. With room for the widest number in its width,
// the number and its padding go straight into the buffer after one check:
// blanks over the widest the number can be first, the digits over their
// end. Else they go in beside it, the buffer written out each time it
// fills, as every piece does.
template <typename Number>
void Output::AppendLongNumber(Number number, std::size_t width)
{
    using Decimal = decimal::Decimal<Number>;
    const Decimal decimal(number);
    const std::size_t padding = width > decimal.size() ? width - decimal.size() : 0;
    if (width <= Decimal::kWidest && Decimal::kWidest <= Room()) {
        char* const at = m_buffer.data() + m_used;
        std::memset(at, ' ', Decimal::kWidest);
        decimal.Write(at + padding);
        m_used += padding + decimal.size();
        return;
    }
    std::array<char, Decimal::kWidest> digits;
    decimal.Write(digits.data());
    Put(nullptr, padding);
    Put(digits.data(), decimal.size());
}

template void Output::AppendLongNumber(int number, std::size_t width);
template void Output::AppendLongNumber(std::size_t number, std::size_t width);

void Output::Flush()
{
    const std::size_t pending = m_used;
    m_used = 0;   // after a failure, what was not written stays unwritten
    if (pending > 0)
        m_lineOpen = m_buffer[pending - 1] != '\n';
    if (!platform::WriteAll(1, m_buffer.data(), pending))
        throw ConsoleError{kWriteFailed.c_str(), errno};
}

// As a number: blanks over the whole width first, the text over their end,
// where the buffer has room for the widest width the program asks for.
void Output::AppendAligned(std::string_view text, std::size_t width)
{
    constexpr std::size_t kWidest = 16;
    const std::size_t padding = width > text.size() ? width - text.size() : 0;
    if (width <= kWidest && std::max(kWidest, padding + text.size()) <= Room()) {
        char* const at = m_buffer.data() + m_used;
        std::memset(at, ' ', kWidest);
        std::memcpy(at + padding, text.data(), text.size());
        m_used += padding + text.size();
        return;
    }
    Put(nullptr, padding);
    Put(text.data(), text.size());
}

// Copies `size` bytes in, or as many blanks if `bytes` is null, writing the
// buffer out each time it fills.
void Output::Put(const char* bytes, std::size_t size)
{
    for (;;) {
        const std::size_t now = std::min(size, m_buffer.size() - m_used);
        if (bytes) {
            std::memcpy(m_buffer.data() + m_used, bytes, now);
            bytes += now;
        } else {
            std::memset(m_buffer.data() + m_used, ' ', now);
        }
        m_used += now;
        size -= now;
        if (size == 0)
            return;
        Flush();
    }
}

// ---- Input -----------------------------------------------------------------

Input in;

// Reads the next block. This is the only place the program waits, so it
// flushes `out` first: the prompt must be on the screen while the user types.
// Whether the bytes already buffered hold the next answer cannot be told in
// advance, so the flush belongs here and nowhere else.
int Input::Refill()
{
    if (m_ended)
        return kEndOfInput;

    out.Flush();
    std::size_t count = 0;
    if (!platform::ReadSome(m_buffer.data(), m_buffer.size(), count))
        throw ConsoleError{kReadFailed.c_str(), errno};
    if (count == 0) {
        // End of input is final: on a terminal another read would wait for
        // more typing after the user has said there is no more.
        m_ended = true;
        return kEndOfInput;
    }
    m_next = m_buffer.data();
    m_end = m_buffer.data() + count;
    return static_cast<unsigned char>(*m_next);
}

// ---- Failures --------------------------------------------------------------

// Built in place, for it may have to tell that memory ran out; if standard
// error fails too, there is no one left to tell. Written to a terminal or a
// console it shows as characters, like all the program's text; there, after
// a prompt, it would stand on the prompt's line, where a reader takes it for
// part of the prompt. To a pipe or a file it is the line alone.
void ReportFailure(const char* what, int error)
{
    std::array<char, 512> reason{};
    platform::DescribeFailure(error, reason.data(), reason.size());
    const char* const start = out.LeftALineOpen() && platform::ErrorSharesOutputsScreen() ? "\n" : "";
    std::array<char, 1024> line{};
    const int length =
        std::snprintf(line.data(), line.size(), "%semployees: %s: %s\n", start, what, reason.data());
    if (length > 0)
        platform::WriteAll(2, line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
}

// Written in one piece, so that a line from another program on the same
// standard error cannot come between its parts.
void ReportUsageError(std::string_view message)
{
    std::string line = "employees: ";
    line.append(message).push_back('\n');
    platform::WriteAll(2, line.data(), line.size());
}
