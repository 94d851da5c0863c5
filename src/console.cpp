// The program's standard streams over the two descriptors, with their own
// buffers so that every failure to read or write is seen. Every system call
// and every platform difference of the program is in this file.

#include "console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

const char* const kWriteFailed = "표준 출력에 쓰지 못했습니다";   // could not write standard output
const char* const kReadFailed = "표준 입력을 읽지 못했습니다";    // could not read standard input

// ---- Reading and writing descriptors ---------------------------------------

#ifndef _WIN32
// Waits until `descriptor` is ready for `events`. A descriptor set to
// non-blocking by whoever shares it says "not now" (EAGAIN) instead of
// waiting; the program waits for it rather than lose bytes or take it for
// the end of input. False, with errno set, if even waiting fails.
bool WaitFor(int descriptor, short events)
{
    pollfd ready{descriptor, events, 0};
    while (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;   // readiness or an error; the next read or write tells which
}
#endif

// Writes all `size` bytes to `descriptor`, however many calls it takes.
// False, with errno set, if the system refuses.
bool WriteAll(int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        const unsigned most = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
        const int count = _write(descriptor, bytes, most);
#else
        const ssize_t count = write(descriptor, bytes, size);
#endif
        if (count > 0) {
            bytes += count;
            size -= static_cast<std::size_t>(count);
            continue;
        }
        if (count == 0) {   // took nothing and gave no reason
            errno = EIO;
            return false;
        }
#ifndef _WIN32
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(descriptor, POLLOUT))
            continue;
#endif
        return false;
    }
    return true;
}

// Reads at most `size` bytes of standard input: how many came, 0 at its
// end. A read error is no end of input: it throws.
std::size_t ReadSome(char* into, std::size_t size)
{
    for (;;) {
#ifdef _WIN32
        const int count = _read(0, into, static_cast<unsigned>(size));
#else
        const ssize_t count = read(STDIN_FILENO, into, size);
#endif
        if (count >= 0)
            return static_cast<std::size_t>(count);
#ifndef _WIN32
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(STDIN_FILENO, POLLIN))
            continue;
#endif
        throw ConsoleError{kReadFailed, errno};
    }
}

}  // namespace

// ---- Output ----------------------------------------------------------------

Output out;

// Numbers are formatted here and nowhere else; the digits of any int fit in
// 11 bytes, of a size_t in 20.
Output& Output::operator<<(int number)
{
    std::array<char, 11> digits;
    const auto formatted = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    Append(digits.data(), static_cast<std::size_t>(formatted.ptr - digits.data()));
    return *this;
}

Output& Output::operator<<(std::size_t number)
{
    std::array<char, 20> digits;
    const auto formatted = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    Append(digits.data(), static_cast<std::size_t>(formatted.ptr - digits.data()));
    return *this;
}

Output& Output::operator<<(Width width)
{
    m_width = width.bytes;
    return *this;
}

// The benchmark's reference build flushes here, as a console program that
// flushes every line would.
Output& Output::operator<<(LineEnd)
{
    Append("\n", 1);
#ifdef EMPLOYEES_FLUSH_EVERY_LINE
    Flush();
#endif
    return *this;
}

void Output::Flush()
{
    const std::size_t pending = m_used;
    m_used = 0;   // after a failure, what was not written stays unwritten
    if (!WriteAll(1, m_buffer.data(), pending))
        throw ConsoleError{kWriteFailed, errno};
}

// Pads to the width asked for, if any, then copies the bytes in.
void Output::Append(const char* bytes, std::size_t size)
{
    const std::size_t width = std::exchange(m_width, 0);
    if (width > size)
        Put(nullptr, width - size);
    Put(bytes, size);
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
    const std::size_t count = ReadSome(m_buffer.data(), m_buffer.size());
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
// error fails too, there is no one left to tell.
void ReportFailure(const char* what, int error)
{
    std::array<char, 512> line{};
    const int length = std::snprintf(line.data(), line.size(), "employees: %s: %s\n",
                                     what, std::strerror(error));
    if (length > 0)
        WriteAll(2, line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
}
