// The standard streams on Linux and other POSIX systems: descriptors 0, 1
// and 2. A pipe or a file gets the program's CP949 bytes as they are. So does
// a terminal, unless the character set of the user's locale is UTF-8, as it
// is on most terminals today: then what the program writes is converted to
// UTF-8, and what is typed to CP949, both by the C library's iconv. A
// terminal whose locale says CP949 or EUC-KR shows the bytes as they are; one
// in the C locale says nothing of what it shows, and gets the bytes too.
// Where both standard input and standard output are such a UTF-8 terminal,
// answers are typed through a line editor (src/line_editor.h) that is handed
// the unfinished line the program has shown, its prompt.

#include "platform.h"
#include "platform_posix.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "cp949.h"
#include "terminal_keys.h"

namespace platform {
namespace {

PosixSystem calls = RealSystem();   // the system, or a test's stand-in for it

// ---- Bytes -----------------------------------------------------------------

// Waits until `descriptor` is ready for `events`. A descriptor set to
// non-blocking by whoever shares it says "not now" (EAGAIN) instead of
// waiting; the program waits for it rather than lose bytes or take it for
// the end of input. poll cannot wait on every kind of descriptor (macOS
// answers POLLNVAL for a terminal), and answering at once it would have the
// program ask again and again at full speed: then select waits instead. A
// descriptor in error is ready for select too, and the call after the wait
// says what the error is. False, with errno set, if even waiting fails.
bool WaitFor(int descriptor, short events)
{
    pollfd ready{descriptor, events, 0};
    while (calls.poll(&ready, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    if ((ready.revents & (POLLNVAL | POLLERR)) == 0)
        return true;

    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(descriptor, &waiting);
    fd_set* const reading = events == POLLIN ? &waiting : nullptr;
    fd_set* const writing = events == POLLIN ? nullptr : &waiting;
    while (calls.select(descriptor + 1, reading, writing, nullptr, nullptr) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool WriteBytes(int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = calls.write(descriptor, bytes, size);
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
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(descriptor, POLLOUT))
            continue;
        return false;
    }
    return true;
}

bool ReadBytes(char* into, std::size_t size, std::size_t& count)
{
    for (;;) {
        const ssize_t got = calls.read(STDIN_FILENO, into, size);
        if (got >= 0) {
            count = std::min(static_cast<std::size_t>(got), size);
            return true;
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(STDIN_FILENO, POLLIN))
            continue;
        return false;
    }
}

// ---- Conversions -----------------------------------------------------------

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);   // what iconv returns on failure

bool IsUtf8(const char* codeset)
{
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// One iconv conversion, closed when it goes; not open when the C library
// has no converter for the pair.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_converter(calls.iconv_open(to, from)) {}
    ~Converter()
    {
        if (IsOpen())
            calls.iconv_close(m_converter);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_converter != reinterpret_cast<iconv_t>(-1); }

    // Converts what `in` holds into `out`, as iconv does: both are moved on
    // past what was converted. The conversion starts afresh each time.
    std::size_t operator()(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) const
    {
        calls.iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        return calls.iconv(m_converter, in, inLeft, out, outLeft);
    }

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

    void Fill(std::size_t row, unsigned char lead)
    {
        if (row == 0) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const char single = static_cast<char>(cp949::IsControlByte(byte) ? '?' : byte);
                m_singles[byte] = Convert(&single, 1);
            }
        } else {
            for (unsigned trail = kFirstTrail; trail <= 0xFE; ++trail) {
                if (cp949::IsTrailByte(static_cast<unsigned char>(trail))) {
                    const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
                    m_pairs[row - 1][trail - kFirstTrail] = Convert(pair, 2);
                }
            }
        }
        m_filled[row] = true;
    }

    Utf8 Convert(const char* character, std::size_t length) const
    {
        std::array<char, 2> from{};
        std::copy(character, character + length, from.begin());
        char* in = from.data();
        std::size_t inLeft = length;
        Utf8 utf8{};
        char* out = utf8.bytes;
        std::size_t outLeft = sizeof utf8.bytes;
        if (m_toUtf8(&in, &inLeft, &out, &outLeft) == kFailed || inLeft != 0 || out == utf8.bytes)
            return Utf8{1, {'?'}};
        utf8.length = static_cast<unsigned char>(out - utf8.bytes);
        return utf8;
    }

    const Converter& m_toUtf8;
    std::array<bool, 1 + 126> m_filled{};                      // the singles, then a row per lead byte
    std::array<Utf8, 256> m_singles{};
    std::array<std::array<Utf8, 0xFE - kFirstTrail + 1>, 126> m_pairs{};   // [lead - 0x81][trail - 0x41]
};

// ---- UTF-8 terminals -------------------------------------------------------

// Standard output or standard error on a terminal that shows UTF-8. The
// program's blocks end wherever its buffer is full, so they are cut into
// characters with the lead byte that ends one held for the next (cp949.h).
//
// Where a line editor reads the keyboard, the screen holds back what follows
// the last line end it was given: the editor draws it as its prompt, for it
// must know what stands before the cursor to redraw the line being typed.
class Utf8Screen
{
public:
    Utf8Screen(int descriptor, Utf8Table& table) : m_descriptor(descriptor), m_table(table) {}

    // A lead byte still waiting at exit had no trail byte: it shows as '?'.
    // A line held back for an editor that never came to draw it is shown
    // now. No one is left to hear of a failure.
    ~Utf8Screen()
    {
        m_cutter.Finish([this](const char* character, std::size_t length) { return Show(character, length); });
        m_holdsLastLine = false;
        Drain();
    }

    Utf8Screen(const Utf8Screen&) = delete;
    Utf8Screen& operator=(const Utf8Screen&) = delete;

    // False, with errno set, if the terminal refuses.
    bool Write(const char* bytes, std::size_t size)
    {
        return m_cutter.Cut(bytes, size,
                            [this](const char* character, std::size_t length) { return Show(character, length); })
            && Drain();
    }

    // From now on the unfinished last line is held back for the editor.
    void HoldLastLine() { m_holdsLastLine = true; }

    // The unfinished last line, UTF-8, held back since the last Write.
    std::string_view UnfinishedLine() const { return {m_shown.data(), m_used}; }

    // The editor has drawn the unfinished line: the terminal shows it.
    void UnfinishedLineShown() { m_used = 0; }

private:
    bool Show(const char* character, std::size_t length)
    {
        if (m_shown.size() - m_used < sizeof(Utf8Table::Utf8::bytes) && !Drain())
            return false;
        const Utf8Table::Utf8& utf8 = m_table.Of(character, length);
        std::memcpy(m_shown.data() + m_used, utf8.bytes, utf8.length);
        m_used += utf8.length;
        return true;
    }

    // Writes what was converted: all of it, or, while the last line is held
    // back, up to the last line end. A line that fills the whole buffer is
    // no prompt, and is written as it is.
    bool Drain()
    {
        std::size_t length = m_used;
        if (m_holdsLastLine) {
            const auto end = std::make_reverse_iterator(m_shown.begin() + m_used);
            const auto lineEnd = std::find(end, m_shown.rend(), '\n');
            const std::size_t held = static_cast<std::size_t>(lineEnd - end);
            if (held < m_shown.size() - sizeof(Utf8Table::Utf8::bytes))
                length -= held;
        }
        const bool written = WriteBytes(m_descriptor, m_shown.data(), length);
        std::memmove(m_shown.data(), m_shown.data() + length, m_used - length);
        m_used -= length;
        return written;
    }

    int m_descriptor;
    Utf8Table& m_table;
    cp949::Cutter m_cutter;
    std::array<char, 64 * 1024> m_shown;   // converted, not yet written; or held back for the editor
    std::size_t m_used = 0;
    bool m_holdsLastLine = false;          // an editor draws the unfinished last line
};

// Standard input on a terminal that takes UTF-8. Lines come from the line
// editor where there is one, handed over in as many pieces as the caller's
// buffer needs; otherwise line editing and Ctrl-D stay the terminal's, and
// the escape sequences of keys it cannot edit with are taken out. What
// is typed is converted to CP949, which never takes more bytes than UTF-8
// does. A character that CP949 has no code for arrives as one '?', and so
// does each byte that is not UTF-8. A character that a read ends inside (a
// terminal in non-canonical mode delivers bytes as they come) waits for the
// rest of it.
class Utf8Keyboard
{
public:
    Utf8Keyboard(const Converter& toCp949, const Converter& toUtf32) : m_toCp949(toCp949), m_toUtf32(toUtf32) {}

    // From now on lines are read through `editor`, after what `screen`
    // holds back as its prompt.
    void EditWith(LineEditor& editor, Utf8Screen& screen)
    {
        m_editor = &editor;
        m_screen = &screen;
    }

    // False, with errno set, if the terminal cannot be read.
    bool Read(char* into, std::size_t size, std::size_t& count)
    {
        count = 0;
        while (count == 0 && !m_ended) {
            // Room for the waiting bytes and the next read, no more than
            // fits `into` once converted.
            const std::size_t room = std::min(m_typed.size(), size) - m_waiting;
            std::size_t got = 0;
            if (!ReadTyped(m_typed.data() + m_waiting, room, got))
                return false;
            if (got == 0) {
                // The end of input. Bytes of a character never finished are
                // one '?'; after them the input has ended, and the terminal
                // is not read again.
                m_ended = true;
                if (m_waiting > 0) {
                    into[0] = '?';
                    count = 1;
                }
                return true;
            }
            count = Convert(m_waiting + got, into, size);
        }
        return true;
    }

private:
    // Up to `size` bytes of UTF-8 as typed: from the terminal, or what is
    // left of the line the editor gave, the next line once that is used up.
    bool ReadTyped(char* into, std::size_t size, std::size_t& got)
    {
        if (m_editor == nullptr) {
            // The terminal edits the line, and a key it has no use for
            // (an arrow, Home) is in the line as its escape sequence: no
            // byte of it is kept. A line of nothing else is read again.
            do {
                if (!ReadBytes(into, size, got))
                    return false;
                if (got == 0)
                    return true;
                got = m_sequences.Strip(into, got);
            } while (got == 0);
            return true;
        }
        if (m_lineLeft == 0) {
            const bool read = m_editor->ReadLine(m_screen->UnfinishedLine(), m_line, m_lineLeft);
            m_screen->UnfinishedLineShown();
            if (!read)
                return false;
        }
        got = std::min(size, m_lineLeft);
        if (got > 0)   // at the end of input there is no line at all
            std::memcpy(into, m_line, got);
        m_line += got;
        m_lineLeft -= got;
        return true;
    }

    // Converts the first `length` bytes of m_typed into `into`: how many
    // bytes that gave. A character left unfinished waits in m_typed.
    std::size_t Convert(std::size_t length, char* into, std::size_t size)
    {
        char* in = m_typed.data();
        std::size_t inLeft = length;
        char* out = into;
        std::size_t outLeft = size;
        while (inLeft > 0 && outLeft > 0) {
            if (m_toCp949(&in, &inLeft, &out, &outLeft) != kFailed)
                break;
            if (errno == EINVAL && inLeft < 4)
                break;   // a character not yet whole
            const std::size_t skipped = errno == EILSEQ ? Unconvertible(in, inLeft) : 1;
            *out++ = '?';
            --outLeft;
            in += skipped;
            inLeft -= skipped;
        }
        std::memmove(m_typed.data(), in, inLeft);
        m_waiting = inLeft;
        return static_cast<std::size_t>(out - into);
    }

    // The bytes where iconv stopped: a whole UTF-8 character that CP949 has
    // no code for (its length), or bytes that are no UTF-8 (1).
    std::size_t Unconvertible(char* at, std::size_t left) const
    {
        char* in = at;
        std::size_t inLeft = std::min<std::size_t>(left, 4);
        std::array<char, 4> unit;   // room for one character: iconv converts one at most
        char* out = unit.data();
        std::size_t outLeft = unit.size();
        m_toUtf32(&in, &inLeft, &out, &outLeft);
        return in > at ? static_cast<std::size_t>(in - at) : 1;
    }

    const Converter& m_toCp949;
    const Converter& m_toUtf32;
    std::array<char, 4096> m_typed;   // read, not yet converted: m_waiting bytes of a character not yet whole
    std::size_t m_waiting = 0;
    bool m_ended = false;
    LineEditor* m_editor = nullptr;   // none: the terminal edits lines itself
    terminal_keys::SequenceFilter m_sequences;   // for what the terminal's own editing gives
    Utf8Screen* m_screen = nullptr;   // standard output, whose unfinished line is the prompt
    const char* m_line = nullptr;     // what the editor gave, not yet handed on: m_lineLeft bytes
    std::size_t m_lineLeft = 0;
};

// ---- Which streams are terminals -------------------------------------------

// What each standard stream is, decided when the program first reads or
// writes. Members are destroyed in the reverse order of their declaration,
// so the converters outlive the screens, which show a lead byte still
// waiting as they go; the editor goes first, and leaves the terminal as it
// is between lines, as it found it.
struct Streams
{
    Streams();

    std::optional<Converter> toUtf8, toCp949, toUtf32;
    std::optional<Utf8Table> table;
    std::optional<Utf8Screen> screens[2];   // standard output and standard error on a UTF-8 terminal
    std::optional<Utf8Keyboard> keyboard;   // standard input on a UTF-8 terminal
    std::unique_ptr<LineEditor> editor;     // for the keyboard, where it is standard output's terminal too
};

Streams::Streams()
{
    const bool terminal[] = {calls.isatty(0) == 1, calls.isatty(1) == 1, calls.isatty(2) == 1};
    if (!(terminal[0] || terminal[1] || terminal[2]) || !IsUtf8(calls.codeset()))
        return;
    // A terminal is converted both ways or not at all: shown characters
    // but given what is typed as UTF-8 bytes, the program would store names
    // that it shows as nonsense. Some C libraries (musl) convert CP949 to
    // UTF-8 but not back; without both converters the bytes pass as they are.
    toUtf8.emplace("UTF-8", "CP949");
    toCp949.emplace("CP949", "UTF-8");
    toUtf32.emplace("UTF-32LE", "UTF-8");   // no byte order mark: it tells one character's length
    if (!(toUtf8->IsOpen() && toCp949->IsOpen() && toUtf32->IsOpen())) {
        toUtf8.reset();
        toCp949.reset();
        toUtf32.reset();
        return;
    }
    table.emplace(*toUtf8);
    for (int descriptor : {1, 2}) {
        if (terminal[descriptor])
            screens[descriptor - 1].emplace(descriptor, *table);
    }
    if (terminal[0])
        keyboard.emplace(*toCp949, *toUtf32);
    if (keyboard && screens[0]) {
        editor = calls.openLineEditor();
        if (editor) {
            screens[0]->HoldLastLine();
            keyboard->EditWith(*editor, *screens[0]);
        }
    }
}

std::optional<Streams> streams;

Streams& Decided()
{
    if (!streams)
        streams.emplace();
    return *streams;
}

// The character set of the user's locale. Only LC_CTYPE is taken from the
// environment, and only for this: the C library goes on in the C locale, so
// numbers and the system's reasons for failures read as they always have.
const char* LocaleCodeset()
{
    static std::array<char, 64> codeset;
    if (setlocale(LC_CTYPE, "") == nullptr)
        return "";   // a locale this system does not have: nothing is known
    std::snprintf(codeset.data(), codeset.size(), "%s", nl_langinfo(CODESET));
    setlocale(LC_CTYPE, "C");
    return codeset.data();
}

// The pointer to iconv's input, as this C library declares it: char** by
// POSIX, const char** in older systems (NetBSD up to 9). Whichever the
// declaration asks for is the one conversion that applies.
struct IconvInput
{
    char** in;
    operator char**() const { return in; }
    operator const char**() const { return const_cast<const char**>(in); }
};

std::size_t Iconv(iconv_t converter, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
{
    return ::iconv(converter, IconvInput{in}, inLeft, out, outLeft);
}

}  // namespace

bool WaitToRead(int descriptor)
{
    return WaitFor(descriptor, POLLIN);
}

PosixSystem RealSystem()
{
    return PosixSystem{::read,       ::write, ::poll,        ::select,      ::isatty,
                       LocaleCodeset, ::iconv_open, Iconv, ::iconv_close, OpenLineEditor};
}

void UseSystem(const PosixSystem& system)
{
    streams.reset();
    calls = system;
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size)
{
    std::optional<Utf8Screen>& screen = Decided().screens[descriptor - 1];
    return screen ? screen->Write(bytes, size) : WriteBytes(descriptor, bytes, size);
}

bool ReadSome(char* into, std::size_t size, std::size_t& count)
{
    std::optional<Utf8Keyboard>& keyboard = Decided().keyboard;
    return keyboard ? keyboard->Read(into, size, count) : ReadBytes(into, size, count);
}

// The C library's words, in English whatever the locale.
void DescribeFailure(int error, char* text, std::size_t size)
{
    std::snprintf(text, size, "%s", std::strerror(error));
}

}  // namespace platform
