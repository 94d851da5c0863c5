// The program's standard streams: what the rest of the program may do with
// them. The program prints and reads CP949 bytes; whatever the platform
// needs below that is src/platform.h's business, and a terminal or a
// console that shows characters gets them.

#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "decimal.h"

// ---- Output ----------------------------------------------------------------
// Everything the program prints goes through `out`, one line as one chain:
//
//     out << "m_idnum : " << m_idnum << EndLine;
//     out << name << Width{3} << idnum << EndLine;
//
// Output is buffered and written when the buffer is full, before every wait
// for input (see Input) and when Flush is called, never at every line end. A
// write that fails throws a ConsoleError at once.

// The next piece right-aligned in at least `bytes` bytes, padded on the left
// with blanks; a longer piece is printed whole.
struct Width
{
    std::size_t bytes;
};

// Ends a line: '\n' alone (a Windows program writes it as CR LF).
struct LineEnd
{
};
inline constexpr LineEnd EndLine{};

// The benchmark's reference build flushes at every line end, as a console
// program that flushes each line would.
#ifdef EMPLOYEES_FLUSH_EVERY_LINE
inline constexpr bool kFlushEveryLine = true;
#else
inline constexpr bool kFlushEveryLine = false;
#endif

class Output
{
public:
    // The bytes as they are. Most pieces are short and fit: copied here.
    Output& operator<<(std::string_view text)
    {
        if (text.size() <= Room()) {
            std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
            m_used += text.size();
        } else {
            Put(text.data(), text.size());
        }
        return *this;
    }
    Output& operator<<(int number)                // signed decimal
    {
        AppendNumber(number, 0);
        return *this;
    }
    Output& operator<<(std::size_t number)        // unsigned decimal
    {
        AppendNumber(number, 0);
        return *this;
    }
    Output& operator<<(LineEnd)
    {
        if (m_used < m_buffer.size())
            m_buffer[m_used++] = '\n';
        else
            Put("\n", 1);
        if (kFlushEveryLine)
            Flush();
        return *this;
    }

    // The piece after a Width, padded to it.
    class Aligned
    {
    public:
        Output& operator<<(std::string_view text)
        {
            m_out.AppendAligned(text, m_width);
            return m_out;
        }
        Output& operator<<(int number)
        {
            m_out.AppendNumber(number, m_width);
            return m_out;
        }

    private:
        friend class Output;
        Aligned(Output& out, std::size_t width) : m_out(out), m_width(width) {}

        Output& m_out;
        std::size_t m_width;
    };
    Aligned operator<<(Width width) { return Aligned(*this, width.bytes); }

    // Writes what is buffered. Needs no memory, so it also serves when
    // memory has run out.
    void Flush();

    // Whether what was written last ends inside a line, as a prompt does.
    bool LeftALineOpen() const { return m_lineOpen; }

    // What a pipe holds (64 KiB on Linux): a scripted run that prints
    // megabytes makes few writes, each a call into the system, and none of
    // them is more than an emptied pipe takes, so none waits in its middle
    // for the reader to make room; on the development machine such a wait
    // cost more than the writes a buffer twice as large saves.
    static constexpr std::size_t kBufferBytes = 64 * 1024;

private:
    std::size_t Room() const { return m_buffer.size() - m_used; }

    // Most numbers a session prints have one or two digits and at most a
    // small width: those go straight in here, with no call; any other
    // through AppendLongNumber.
    template <typename Number>
    void AppendNumber(Number number, std::size_t width)
    {
        constexpr std::size_t kShortWidest = 4;
        const auto magnitude = static_cast<std::make_unsigned_t<Number>>(number);   // negative: vast
        if (magnitude < 100 && width <= kShortWidest && kShortWidest <= Room()) {
            char* const at = m_buffer.data() + m_used;
            std::memset(at, ' ', kShortWidest);
            const std::size_t size = magnitude < 10 ? 1 : 2;
            const std::size_t padding = width > size ? width - size : 0;
            decimal::WriteDigits(magnitude, at + padding + size);
            m_used += padding + size;
        } else {
            AppendLongNumber(number, width);
        }
    }
    template <typename Number>
    void AppendLongNumber(Number number, std::size_t width);
    void AppendAligned(std::string_view text, std::size_t width);
    void Put(const char* bytes, std::size_t size);

    std::array<char, kBufferBytes> m_buffer;
    std::size_t m_used = 0;    // bytes of m_buffer waiting to be written
    bool m_lineOpen = false;   // the last byte written was no line end
};

extern Output out;

// ---- Input -----------------------------------------------------------------
// Standard input through `in`, a run of buffered bytes at a time. Before it
// waits for more bytes it flushes `out`, so a prompt is always on the screen
// while the user types.

constexpr int kEndOfInput = std::char_traits<char>::eof();

class Input
{
public:
    // The next byte (0 to 255), left to be read again, or kEndOfInput.
    int Peek() { return m_next < m_end ? static_cast<unsigned char>(*m_next) : Refill(); }

    // The bytes read and not yet taken, as many as are buffered: empty only
    // once the input has ended. Waits for more only when none is left.
    std::string_view Run()
    {
        if (m_next == m_end && Refill() == kEndOfInput)
            return {};
        return {m_next, static_cast<std::size_t>(m_end - m_next)};
    }

    // Moves past the first `count` bytes of Run() (or of Peek(), one byte).
    void Take(std::size_t count) { m_next += count; }

private:
    int Refill();

    std::array<char, 64 * 1024> m_buffer;
    const char* m_next = nullptr;   // the next byte of m_buffer not yet read
    const char* m_end = nullptr;    // the end of the bytes read into m_buffer
    bool m_ended = false;           // the input has ended; nothing more will come
};

extern Input in;

// ---- Failures --------------------------------------------------------------
// A failure to read or write is thrown as a ConsoleError; the end of input
// is not a failure.

struct ConsoleError
{
    const char* what;   // what failed, as the message names it
    int error;          // the system's reason (errno)
};

// One line on standard error: the program's name, `what` failed, and the
// system's reason for `error` (on Windows, the system's own words for the
// call that failed, in the language of the Windows). Needs no memory. On a
// terminal or console where standard output left a line open (a prompt),
// it starts on a line of its own.
void ReportFailure(const char* what, int error);

// One line on standard error: the program's name and `message`, which says
// what is wrong with the command line.
void ReportUsageError(std::string_view message);
