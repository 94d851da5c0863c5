// The program's standard streams over the two descriptors, with their own
// buffers so that every failure to read or write is seen. Every system call
// and every platform difference of the program is in this file.

#include "console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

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

// ---- Buffers ---------------------------------------------------------------

// Standard output, written from a fixed buffer when it is full and when it
// is flushed: when the program is about to wait for input (see ConsoleInput)
// and at exit, never at every line end. A failed write throws; std::cout lets
// the exception through because its exception mask holds badbit (set in
// SetUpConsole), where it would otherwise swallow it and only turn bad.
class ConsoleOutput : public std::streambuf
{
public:
    ConsoleOutput() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

protected:
    int_type overflow(int_type byte) override
    {
        WritePending();
        if (!traits_type::eq_int_type(byte, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(byte);
            pbump(1);
        }
        return traits_type::not_eof(byte);
    }

    int sync() override
    {
        WritePending();
        return 0;
    }

private:
    void WritePending()
    {
        if (!WriteAll(1, pbase(), static_cast<std::size_t>(pptr() - pbase())))
            throw ConsoleError{kWriteFailed, errno};
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

    // As large as a pipe holds: a scripted run that prints megabytes makes
    // few writes, and the reader at the other end few wake-ups.
    std::array<char, 64 * 1024> m_buffer;
};

// Standard input, read in large blocks. Before it asks the system for more
// bytes, which is the only time the program may wait, it flushes what has
// been printed to `output`, so the prompt is always on the screen while the
// user types. Whether the bytes already buffered hold the next answer cannot
// be told in advance, so the flush belongs here and nowhere else.
class ConsoleInput : public std::streambuf
{
public:
    explicit ConsoleInput(std::ostream& output) : m_output(output) {}

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_ended)
            return traits_type::eof();

        m_output.flush();
        const std::size_t count = ReadSome(m_buffer.data(), m_buffer.size());
        if (count == 0) {
            // End of input is final: on a terminal another read would wait
            // for more typing after the user has said there is no more.
            m_ended = true;
            return traits_type::eof();
        }
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::ostream& m_output;                 // flushed before every wait
    std::array<char, 64 * 1024> m_buffer{};
    bool m_ended = false;                   // the input has ended; nothing more will come
};

ConsoleOutput consoleOutput;
ConsoleInput consoleInput(std::cout);
std::streambuf* const systemOutput = std::cout.rdbuf();   // given back at exit

}  // namespace

// ---- What the program calls ------------------------------------------------

void SetUpConsole()
{
    std::cout.rdbuf(&consoleOutput);
    std::cout.exceptions(std::ios::badbit);   // let a ConsoleError through
}

// The C++ runtime flushes std::cout once more after `consoleOutput` is gone.
// Whatever a failure left unwritten stays unwritten.
void RestoreConsole()
{
    std::cout.rdbuf(systemOutput);
}

// The benchmark's reference build flushes here, as a console program that
// flushes every line would.
std::ostream& EndLine(std::ostream& out)
{
#ifdef EMPLOYEES_FLUSH_EVERY_LINE
    return out << std::endl;
#else
    return out.put('\n');
#endif
}

void FlushOutput()
{
    consoleOutput.pubsync();
}

int PeekByte()
{
    return consoleInput.sgetc();
}

int NextByte()
{
    return consoleInput.snextc();
}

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
