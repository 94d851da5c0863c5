// The standard streams on Windows. A Windows console shows characters, not
// bytes: bytes written to it are read in the console's code page, which is
// 949 only on a Korean Windows, so the program's text would be mojibake on
// any other, and typed text would come in another code page. A standard
// stream that is a console is therefore written as UTF-16 with WriteConsoleW
// and read with ReadConsoleW, converted from and to code page 949 by the
// system's own calls, whatever the console's code page. A pipe or a file is
// no console: its bytes pass as they are, through the C runtime in text mode
// (LF written as CR LF, CR LF read as LF).

#include "platform.h"
#include "platform_windows.h"

#include <io.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cp949.h"

namespace platform {
namespace {

WindowsSystem calls = RealSystem();   // the system, or a test's stand-in for it

constexpr UINT kCodePage = 949;

// Windows reports its failures with codes of its own, whose texts it gives in
// the language of the Windows; errno, the C runtime's translation, has only
// the runtime's English. The code of the call that failed is kept here for
// DescribeFailure (0: the failure had no system code).
DWORD failedCode = 0;

// Records a failed console call; errno, which the callers pass on, says EIO.
void KeepConsoleFailure()
{
    failedCode = calls.lastError();
    errno = EIO;
}

// ---- Bytes -----------------------------------------------------------------
// The C runtime's _read and _write: no EINTR or EAGAIN to retry on Windows.

bool WriteBytes(int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const unsigned most = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
        const int count = calls.write(descriptor, bytes, most);
        if (count > 0) {
            const auto taken = std::min(static_cast<std::size_t>(count), size);
            bytes += taken;
            size -= taken;
            continue;
        }
        if (count == 0) {   // took nothing and gave no reason
            errno = EIO;
            return false;
        }
        failedCode = calls.runtimeError();
        return false;
    }
    return true;
}

bool ReadBytes(char* into, std::size_t size, std::size_t& count)
{
    const int got = calls.read(0, into, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (got < 0) {
        failedCode = calls.runtimeError();
        return false;
    }
    count = std::min(static_cast<std::size_t>(got), size);
    return true;
}

// ---- Console output --------------------------------------------------------

// The console behind `descriptor`, or null when it is redirected (or closed).
HANDLE ConsoleOf(int descriptor)
{
    const auto handle = reinterpret_cast<HANDLE>(calls.osHandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && calls.getConsoleMode(handle, &mode) ? handle
                                                                                                      : nullptr;
}

// Writes UTF-16 text to a console, however many calls it takes. False, with
// the failure kept, if the console refuses.
bool WriteWide(HANDLE console, const wchar_t* text, std::size_t count)
{
    while (count > 0) {
        // Older consoles refuse a single write of much more than 8 K.
        const auto most = static_cast<DWORD>(std::min<std::size_t>(count, 8192));
        DWORD written = 0;
        if (!calls.writeConsole(console, text, most, &written)) {
            KeepConsoleFailure();
            return false;
        }
        if (written == 0) {   // took nothing and gave no reason
            failedCode = ERROR_WRITE_FAULT;
            errno = EIO;
            return false;
        }
        written = std::min<DWORD>(written, most);
        text += written;
        count -= written;
    }
    return true;
}

// Standard output or standard error when it is a console. The program's
// blocks end wherever its buffer is full, so they are cut into characters
// with the lead byte that ends one held for the next (cp949.h); converted
// alone it would show as two wrong characters.
class ConsoleScreen
{
public:
    explicit ConsoleScreen(HANDLE console) : m_console(console) {}

    // A lead byte that is still waiting at exit had no trail byte: it is
    // shown as the system converts it alone. No one is left to hear of a
    // failure.
    ~ConsoleScreen()
    {
        if (m_cutter.Finish([this](const char* character, std::size_t length) { return Add(character, length); }))
            WriteShown();
    }

    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    // Shows `size` bytes of CP949 text, each line end as CR LF. False, with
    // the failure kept, if the console refuses.
    bool Write(const char* bytes, std::size_t size)
    {
        return m_cutter.Cut(bytes, size,
                            [this](const char* character, std::size_t length) { return Add(character, length); })
            && Convert() && WriteShown();
    }

private:
    // Adds one character of 1 or 2 bytes to what is shown next. A control
    // byte shows as '?' (cp949.h).
    bool Add(const char* character, std::size_t length)
    {
        if (length == 1 && cp949::IsControlByte(static_cast<unsigned char>(*character)))
            character = "?";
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
        const bool alone = length == 1 && cp949::IsLeadByte(static_cast<unsigned char>(*character));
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
            failedCode = GetLastError();
            errno = EIO;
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

    HANDLE m_console;
    cp949::Cutter m_cutter;
    std::array<char, 2048> m_bytes{};       // whole characters, not yet converted
    std::size_t m_length = 0;
    std::array<wchar_t, 4096> m_wide{};     // converted, not yet shown
    std::size_t m_used = 0;
};

// ---- Console input ---------------------------------------------------------

// Standard input when it is a console. ReadConsoleW gives a line as the
// console's own line editing made it, as UTF-16; converted to CP949 it may be
// more than the caller asked for, and the rest waits here for the next read.
// The conversion does what the C runtime's text mode does to typed bytes:
// CR LF becomes LF, and Ctrl-Z ends the input.
class ConsoleKeyboard
{
public:
    explicit ConsoleKeyboard(HANDLE console) : m_console(console) {}

    // Up to `size` bytes of what was typed, 0 at the end of input. False,
    // with the failure kept, if the console cannot be read.
    bool Read(char* into, std::size_t size, std::size_t& count)
    {
        while (m_start == m_end) {
            if (m_ended) {
                count = 0;
                return true;
            }
            if (!ReadLine())
                return false;
        }
        count = std::min(size, m_end - m_start);
        std::copy(m_bytes.data() + m_start, m_bytes.data() + m_start + count, into);
        m_start += count;
        return true;
    }

private:
    // Reads what the console gives (a line, or the part of a long line that
    // fits) and converts it.
    bool ReadLine()
    {
        std::array<wchar_t, 4096> typed;
        DWORD count = 0;
        if (!calls.readConsole(m_console, typed.data(), static_cast<DWORD>(typed.size()), &count)) {
            KeepConsoleFailure();
            return false;
        }
        if (count == 0) {   // nothing at all, not even a line end: the console has closed
            m_ended = true;
            return true;
        }
        count = std::min<DWORD>(count, typed.size());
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
            return true;
        // The system's "?" for a character CP949 lacks, never a look-alike.
        const int converted = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, kept.data(),
                                                  static_cast<int>(length), m_bytes.data(),
                                                  static_cast<int>(m_bytes.size()), nullptr, nullptr);
        if (converted <= 0) {
            failedCode = GetLastError();
            errno = EIO;
            return false;
        }
        m_end = static_cast<std::size_t>(converted);
        return true;
    }

    HANDLE m_console;
    std::array<char, 2 * (4096 + 2)> m_bytes{};  // converted, not yet taken: two bytes a unit at most
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    bool m_highSurrogate = false;   // the last read ended with the first half of a character
    bool m_carriageReturn = false;  // the last read ended with a CR, dropped if LF comes next
    bool m_ended = false;           // Ctrl-Z came, or the console closed
};

// ---- Which streams are consoles --------------------------------------------

// What each standard stream is, decided when the program first reads or
// writes.
struct Streams
{
    Streams()
    {
        for (int descriptor : {1, 2}) {
            if (HANDLE console = ConsoleOf(descriptor))
                screens[descriptor - 1].emplace(console);
        }
        if (HANDLE console = ConsoleOf(0))
            keyboard.emplace(console);
    }

    std::optional<ConsoleScreen> screens[2];   // standard output and standard error on a console
    std::optional<ConsoleKeyboard> keyboard;   // standard input on a console
};

std::optional<Streams> streams;

Streams& Decided()
{
    if (!streams)
        streams.emplace();
    return *streams;
}

}  // namespace

WindowsSystem RealSystem()
{
    return WindowsSystem{
        [](int descriptor) { return _get_osfhandle(descriptor); },
        [](HANDLE console, DWORD* mode) { return GetConsoleMode(console, mode) != 0; },
        [](HANDLE console, const wchar_t* text, DWORD count, DWORD* written) {
            return WriteConsoleW(console, text, count, written, nullptr) != 0;
        },
        [](HANDLE console, wchar_t* into, DWORD size, DWORD* count) {
            return ReadConsoleW(console, into, size, count, nullptr) != 0;
        },
        [](int descriptor, void* into, unsigned size) { return _read(descriptor, into, size); },
        [](int descriptor, const void* bytes, unsigned size) { return _write(descriptor, bytes, size); },
        []() { return GetLastError(); },
        []() -> unsigned long { return _doserrno; },
    };
}

void UseSystem(const WindowsSystem& system)
{
    streams.reset();
    calls = system;
    failedCode = 0;
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size)
{
    std::optional<ConsoleScreen>& screen = Decided().screens[descriptor - 1];
    return screen ? screen->Write(bytes, size) : WriteBytes(descriptor, bytes, size);
}

bool ReadSome(char* into, std::size_t size, std::size_t& count)
{
    std::optional<ConsoleKeyboard>& keyboard = Decided().keyboard;
    return keyboard ? keyboard->Read(into, size, count) : ReadBytes(into, size, count);
}

// A process has one console at most: standard output and standard error
// on consoles are on the same one.
bool ErrorSharesOutputsScreen()
{
    const Streams& decided = Decided();
    return decided.screens[0] && decided.screens[1];
}

// The system's own words for the failure that was kept, in the language of
// the Windows and on one line, converted to CP949; the C runtime's words
// where the system has none. Memory that ran out is no failed call, but the
// system has words for it too.
void DescribeFailure(int error, char* text, std::size_t size)
{
    const DWORD code = failedCode != 0 ? failedCode : error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : 0;
    std::array<wchar_t, 256> reason{};
    DWORD length = code == 0 ? 0 : FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS
                                                      | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                                  nullptr, code, 0, reason.data(),
                                                  static_cast<DWORD>(reason.size()), nullptr);
    while (length > 0 && (reason[length - 1] == L' ' || reason[length - 1] == L'\r' || reason[length - 1] == L'\n'))
        --length;
    const int converted = length == 0 ? 0
                                      : WideCharToMultiByte(kCodePage, 0, reason.data(), static_cast<int>(length), text,
                                                            static_cast<int>(size - 1), nullptr, nullptr);
    if (converted > 0)
        text[converted] = '\0';
    else
        std::snprintf(text, size, "%s", std::strerror(error));
}

}  // namespace platform
