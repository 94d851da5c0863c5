// The program's standard streams over the two descriptors, with their own
// buffers so that every failure to read or write is seen. Every system call
// and every platform difference of the program is in this file: on Windows,
// a stream that is a console is written and read as characters (below).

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
#ifndef NOMINMAX
#define NOMINMAX   // std::min, not the macro
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

const char* const kWriteFailed = "표준 출력에 쓰지 못했습니다";   // could not write standard output
const char* const kReadFailed = "표준 입력을 읽지 못했습니다";    // could not read standard input

#ifdef _WIN32
// ---- Windows consoles ------------------------------------------------------
// A Windows console shows characters, not bytes: bytes written to it are read
// in the console's code page, which is 949 only on a Korean Windows, so the
// program's text would be mojibake on any other, and typed text would come in
// another code page. A standard stream that is a console is therefore written
// as UTF-16 with WriteConsoleW and read with ReadConsoleW, converted from and
// to code page 949 by the system's own calls, whatever the console's code
// page. A pipe or a file is no console: its bytes pass as they are, through
// the C runtime in text mode (LF written as CR LF, CR LF read as LF).

constexpr UINT kCodePage = 949;

// Windows reports its failures with codes of its own, whose texts it gives in
// the language of the Windows; errno, the C runtime's translation, has only
// the runtime's English. The code of the call that failed is kept here for
// ReportFailure (0: the failure had no system code).
DWORD failedCode = 0;

// Records the C runtime's reason for a failed _read or _write: the system's
// code when the runtime got one from the system.
void KeepRuntimeFailure()
{
    failedCode = _doserrno;
}

// Records a failed console call; errno, which the callers pass on, says EIO.
void KeepConsoleFailure()
{
    failedCode = GetLastError();
    errno = EIO;
}

// The console behind `descriptor`, or null when it is redirected (or closed).
HANDLE ConsoleOf(int descriptor)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// CP949 double-byte characters: a lead byte, then a trail byte. A trail byte
// may be in the lead bytes' range too, so a block is only ever cut into
// characters from a known boundary, its start. A lead byte followed by no
// trail byte ('[' or '{' say, which CP949 never uses as one) is a character
// of its own, and so is the byte after it.
bool IsLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsTrailByte(unsigned char byte)
{
    return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A) || (byte >= 0x81 && byte <= 0xFE);
}

// Writes UTF-16 text to a console, however many calls it takes. False, with
// the failure kept, if the console refuses.
bool WriteWide(HANDLE console, const wchar_t* text, std::size_t count)
{
    while (count > 0) {
        // Older consoles refuse a single write of much more than 8 K.
        const auto most = static_cast<DWORD>(std::min<std::size_t>(count, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(console, text, most, &written, nullptr)) {
            KeepConsoleFailure();
            return false;
        }
        if (written == 0) {   // took nothing and gave no reason
            failedCode = ERROR_WRITE_FAULT;
            errno = EIO;
            return false;
        }
        text += written;
        count -= written;
    }
    return true;
}

// Standard output or standard error when it is a console. The buffers end
// wherever they are full, often between the two bytes of a character, so a
// lead byte at the end of a block waits here for its trail byte in the next
// block; converted alone it would show as two wrong characters.
class ConsoleScreen
{
public:
    explicit ConsoleScreen(int descriptor) : m_console(ConsoleOf(descriptor)) {}

    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    // A lead byte that is still waiting at exit had no trail byte: it is
    // shown as the system converts it alone. No one is left to hear of a
    // failure.
    ~ConsoleScreen()
    {
        if (m_holding && Add(&m_held, 1))
            WriteShown();
    }

    bool IsConsole() const { return m_console != nullptr; }

    // Shows `size` bytes of CP949 text, each line end as CR LF. False, with
    // the failure kept, if the console refuses.
    bool Write(const char* bytes, std::size_t size)
    {
        for (std::size_t at = 0; at < size; ++at) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            if (m_holding) {
                m_holding = false;
                if (IsTrailByte(byte)) {
                    const char character[] = {m_held, bytes[at]};
                    if (!Add(character, 2))
                        return false;
                    continue;
                }
                if (!Add(&m_held, 1))   // a lead byte without its trail byte
                    return false;
            }
            if (IsLeadByte(byte) && at + 1 == size) {
                m_held = bytes[at];
                m_holding = true;
                break;
            }
            const bool pair = IsLeadByte(byte) && IsTrailByte(static_cast<unsigned char>(bytes[at + 1]));
            if (!Add(bytes + at, pair ? 2 : 1))
                return false;
            at += pair ? 1 : 0;
        }
        return Convert() && WriteShown();
    }

private:
    // Adds one character of 1 or 2 bytes to what is shown next.
    bool Add(const char* character, std::size_t length)
    {
        // A line end is written as CR LF, as the C runtime writes it to a
        // file: a console whose automatic carriage return is off would
        // otherwise start the next line where this one ended.
        if (length == 1 && *character == '\n') {
            if (!Convert() || (m_wide.size() - m_used < 2 && !WriteShown()))
                return false;
            m_wide[m_used++] = L'\r';
            m_wide[m_used++] = L'\n';
            return true;
        }
        // A lead byte alone is converted alone, or the system would take the
        // byte after it for its trail byte.
        const bool alone = length == 1 && IsLeadByte(static_cast<unsigned char>(*character));
        if ((alone || m_length + length > m_bytes.size()) && !Convert())
            return false;
        std::copy(character, character + length, m_bytes.data() + m_length);
        m_length += length;
        return !alone || Convert();
    }

    // Converts the bytes gathered so far into the UTF-16 waiting to be shown.
    bool Convert()
    {
        if (m_length == 0)
            return true;
        if (m_wide.size() - m_used < m_length && !WriteShown())
            return false;
        const int count = MultiByteToWideChar(kCodePage, 0, m_bytes.data(), static_cast<int>(m_length),
                                              m_wide.data() + m_used, static_cast<int>(m_wide.size() - m_used));
        const bool lone = m_length == 1;
        m_length = 0;
        if (count <= 0) {
            // A lead byte alone, from a name typed or piped that way, is no
            // reason to stop: it shows as '?', as typed characters that
            // CP949 lacks arrive.
            if (lone) {
                m_wide[m_used++] = L'?';
                return true;
            }
            KeepConsoleFailure();
            return false;
        }
        m_used += static_cast<std::size_t>(count);
        return true;
    }

    bool WriteShown()
    {
        const bool written = WriteWide(m_console, m_wide.data(), m_used);
        m_used = 0;
        return written;
    }

    HANDLE m_console;                       // null: redirected
    std::array<char, 2048> m_bytes{};       // whole characters, not yet converted
    std::size_t m_length = 0;
    std::array<wchar_t, 4096> m_wide{};     // converted, not yet shown
    std::size_t m_used = 0;
    char m_held = 0;                        // a lead byte that waits for its trail byte
    bool m_holding = false;
};

// Standard input when it is a console. ReadConsoleW gives a line as the
// console's own line editing made it, as UTF-16; converted to CP949 it may be
// more than the caller asked for, and the rest waits here for the next read.
// The conversion does what the C runtime's text mode does to typed bytes:
// CR LF becomes LF, and Ctrl-Z ends the input.
class ConsoleKeyboard
{
public:
    bool IsConsole() const { return m_console != nullptr; }

    // Up to `size` bytes of what was typed, 0 at the end of input. Throws a
    // ConsoleError if the console cannot be read.
    std::size_t Read(char* into, std::size_t size)
    {
        while (m_start == m_end) {
            if (m_ended)
                return 0;
            ReadLine();
        }
        const std::size_t count = std::min(size, m_end - m_start);
        std::copy(m_bytes.data() + m_start, m_bytes.data() + m_start + count, into);
        m_start += count;
        return count;
    }

private:
    // Reads what the console gives (a line, or the part of a long line that
    // fits) and converts it.
    void ReadLine()
    {
        std::array<wchar_t, 4096> typed;
        DWORD count = 0;
        if (!ReadConsoleW(m_console, typed.data(), static_cast<DWORD>(typed.size()), &count, nullptr)) {
            KeepConsoleFailure();
            throw ConsoleError{kReadFailed, errno};
        }
        if (count == 0) {   // nothing at all, not even a line end: the console has closed
            m_ended = true;
            return;
        }
        // What CP949 can take: a character outside the BMP arrives as two
        // UTF-16 units, and is one '?', as any other character CP949 has no
        // code for. Its first half may end this read.
        std::array<wchar_t, 4096 + 2> kept;
        std::size_t length = 0;
        for (DWORD at = 0; at < count && !m_ended; ++at) {
            const wchar_t unit = typed[at];
            if (m_highSurrogate) {
                m_highSurrogate = false;
                kept[length++] = L'?';
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    continue;
            }
            if (m_carriageReturn) {
                m_carriageReturn = false;
                if (unit != L'\n')
                    kept[length++] = L'\r';
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
                m_highSurrogate = true;
            else if (unit >= 0xDC00 && unit <= 0xDFFF)
                kept[length++] = L'?';
            else if (unit == L'\r')
                m_carriageReturn = true;   // dropped if LF follows
            else if (unit == 0x1A)         // Ctrl-Z: nothing after it is read
                m_ended = true;
            else
                kept[length++] = unit;
        }
        m_start = 0;
        m_end = 0;
        if (length == 0)
            return;
        // The system's "?" for a character CP949 lacks, never a look-alike.
        const int converted = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, kept.data(),
                                                  static_cast<int>(length), m_bytes.data(),
                                                  static_cast<int>(m_bytes.size()), nullptr, nullptr);
        if (converted <= 0) {
            KeepConsoleFailure();
            throw ConsoleError{kReadFailed, errno};
        }
        m_end = static_cast<std::size_t>(converted);
    }

    HANDLE m_console = ConsoleOf(0);             // null: redirected
    std::array<char, 2 * (4096 + 2)> m_bytes{};  // converted, not yet taken: two bytes a unit at most
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    bool m_highSurrogate = false;   // the last read ended with the first half of a character
    bool m_carriageReturn = false;  // the last read ended with a CR, dropped if LF comes next
    bool m_ended = false;           // Ctrl-Z came, or the console closed
};

ConsoleScreen screens[] = {ConsoleScreen(1), ConsoleScreen(2)};   // standard output, standard error
ConsoleKeyboard keyboard;
#endif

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

// Writes all `size` bytes to `descriptor` (1 or 2), however many calls it
// takes. False, with errno set, if the system refuses.
bool WriteAll(int descriptor, const char* bytes, std::size_t size)
{
#ifdef _WIN32
    ConsoleScreen& screen = screens[descriptor - 1];
    if (screen.IsConsole())
        return screen.Write(bytes, size);
#endif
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
#ifdef _WIN32
        KeepRuntimeFailure();
#else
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
#ifdef _WIN32
    if (keyboard.IsConsole())
        return keyboard.Read(into, size);
#endif
    for (;;) {
#ifdef _WIN32
        const int count = _read(0, into, static_cast<unsigned>(size));
#else
        const ssize_t count = read(STDIN_FILENO, into, size);
#endif
        if (count >= 0)
            return static_cast<std::size_t>(count);
#ifdef _WIN32
        KeepRuntimeFailure();
#else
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

#ifdef _WIN32
// The system's own words for the failure that was kept, in CP949, into
// `text` (NUL-terminated); false if it has none. Memory that ran out is no
// failed call, but the system has words for it too.
static bool SystemReason(int error, char* text, std::size_t size)
{
    const DWORD code = failedCode != 0 ? failedCode : error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : 0;
    std::array<wchar_t, 256> reason{};
    // In the user's language, on one line.
    DWORD length = code == 0 ? 0 : FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS
                                                      | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                                  nullptr, code, 0, reason.data(),
                                                  static_cast<DWORD>(reason.size()), nullptr);
    while (length > 0 && (reason[length - 1] == L' ' || reason[length - 1] == L'\r' || reason[length - 1] == L'\n'))
        --length;
    if (length == 0)
        return false;
    const int converted = WideCharToMultiByte(kCodePage, 0, reason.data(), static_cast<int>(length), text,
                                              static_cast<int>(size - 1), nullptr, nullptr);
    if (converted <= 0)
        return false;
    text[converted] = '\0';
    return true;
}
#endif

// Built in place, for it may have to tell that memory ran out; if standard
// error fails too, there is no one left to tell. On Windows the reason is the
// system's, in the language of the Windows; written to a console it shows as
// characters like all the program's text.
void ReportFailure(const char* what, int error)
{
    const char* because = std::strerror(error);
#ifdef _WIN32
    std::array<char, 512> reason{};
    if (SystemReason(error, reason.data(), reason.size()))
        because = reason.data();
#endif
    std::array<char, 1024> line{};
    const int length = std::snprintf(line.data(), line.size(), "employees: %s: %s\n", what, because);
    if (length > 0)
        WriteAll(2, line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
}
