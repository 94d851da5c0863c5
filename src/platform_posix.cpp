// The standard streams on Linux and other POSIX systems: descriptors 0, 1
// and 2. A pipe or a file gets the program's CP949 bytes as they are. A
// terminal gets what its locale says it shows (TerminalTextOf):
// - UTF-8, as most terminals today, and any whose locale nobody set: what
//   the program writes is converted to UTF-8, and what is typed to CP949,
//   both by the C library's iconv;
// - CP949 (a locale that says EUC-KR, CP949 or UHC): the bytes as they are,
//   but control bytes;
// - any other character set: the bytes as they are too.
// Where both standard input and standard output are a UTF-8 or a CP949
// terminal, answers are typed through a line editor (src/line_editor.h)
// that is handed the unfinished line the program has shown, its prompt, and
// works in UTF-8 on either. Elsewhere the terminal edits lines itself, and
// the escape sequences of keys it cannot edit with are taken out.

#include "platform.h"
#include "platform_posix.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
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

    Converted operator()(const char* utf8, std::size_t size, char* into, std::size_t room) const
    {
        char* in = const_cast<char*>(utf8);   // iconv reads it only
        std::size_t inLeft = size;
        char* out = into;
        std::size_t outLeft = room;
        while (inLeft > 0 && outLeft > 0) {
            if (m_toCp949(&in, &inLeft, &out, &outLeft) != kFailed)
                break;
            if (errno == EINVAL && inLeft < 4)
                break;   // a character not yet whole
            if (errno == E2BIG)
                break;
            const std::size_t skipped = errno == EILSEQ ? Unconvertible(in, inLeft) : 1;
            *out++ = '?';
            --outLeft;
            in += skipped;
            inLeft -= skipped;
        }
        return {size - inLeft, static_cast<std::size_t>(out - into)};
    }

private:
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
};

// ---- Which terminals show what ---------------------------------------------

// The part of a codeset or a locale's name that names its character set, in
// one spelling: "ko_KR.EUC-KR@x" and "euckr" are both "euckr".
std::string SpelledCharacterSet(std::string_view name)
{
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    name = name.substr(0, name.find('@'));
    std::string spelled;
    for (const char letter : name) {
        if (letter != '-' && letter != '_')
            spelled.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    }
    return spelled;
}

bool SaysUtf8(std::string_view name)
{
    return SpelledCharacterSet(name) == "utf8";
}

// EUC-KR is CP949's first half: a terminal set to either shows the
// program's bytes as they are.
bool SaysCp949(std::string_view name)
{
    const std::string spelled = SpelledCharacterSet(name);
    return spelled == "euckr" || spelled == "cp949" || spelled == "uhc";
}

// ---- Terminals -------------------------------------------------------------

// Standard output or standard error on a terminal that shows UTF-8 or
// CP949. The program's blocks end wherever its buffer is full, so they are
// cut into characters with the lead byte that ends one held for the next
// (cp949.h); each is shown as its UTF-8 (`table`), or as it is on a CP949
// terminal (no table, or one only for the editor's prompt). A control byte
// shows as '?' on either, and so does a byte that is no character (a lead
// byte alone, 0x80, 0xFF), which a CP949 terminal would pair with the next.
//
// Where a line editor reads the keyboard, the screen holds back what follows
// the last line end it was given: the editor draws it as its prompt, for it
// must know what stands before the cursor to redraw the line being typed.
class Screen
{
public:
    Screen(int descriptor, Utf8Table* table, bool showsUtf8)
        : m_descriptor(descriptor), m_table(table), m_showsUtf8(showsUtf8)
    {
    }

    // A lead byte still waiting at exit had no trail byte: it shows as '?'.
    // A line held back for an editor that never came to draw it is shown
    // now. No one is left to hear of a failure.
    ~Screen()
    {
        m_cutter.Finish([this](const char* character, std::size_t length) { return Show(character, length); });
        m_holdsLastLine = false;
        Drain();
    }

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // False, with errno set, if the terminal refuses.
    bool Write(const char* bytes, std::size_t size)
    {
        return m_cutter.Cut(bytes, size,
                            [this](const char* character, std::size_t length) { return Show(character, length); })
            && Drain();
    }

    // From now on the unfinished last line is held back for the editor.
    void HoldLastLine() { m_holdsLastLine = true; }

    // The unfinished last line, UTF-8, held back since the last Write:
    // converted by the table on a CP949 terminal.
    std::string_view UnfinishedLine()
    {
        if (m_showsUtf8)
            return {m_shown.data(), m_used};
        m_prompt.clear();
        cp949::Cutter cutter;
        const auto convert = [this](const char* character, std::size_t length) {
            m_prompt += m_table->Of(character, length).View();
            return true;
        };
        cutter.Cut(m_shown.data(), m_used, convert);
        cutter.Finish(convert);
        return m_prompt;
    }

    // The editor has drawn the unfinished line: the terminal shows it.
    void UnfinishedLineShown() { m_used = 0; }

private:
    // A single byte a CP949 terminal may be given as it is.
    static bool IsCharacterToShow(unsigned char byte) { return byte < 0x80 && !cp949::IsControlByte(byte); }

    bool Show(const char* character, std::size_t length)
    {
        if (m_shown.size() - m_used < sizeof(Utf8Table::Utf8::bytes) && !Drain())
            return false;
        if (m_showsUtf8) {
            const Utf8Table::Utf8& utf8 = m_table->Of(character, length);
            std::memcpy(m_shown.data() + m_used, utf8.bytes, utf8.length);
            m_used += utf8.length;
        } else if (length == 1 && !IsCharacterToShow(static_cast<unsigned char>(*character))) {
            m_shown[m_used++] = '?';
        } else {
            std::memcpy(m_shown.data() + m_used, character, length);
            m_used += length;
        }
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
    Utf8Table* m_table;                    // for UTF-8, or a CP949 terminal's prompt; may be null on CP949
    bool m_showsUtf8;                      // else CP949, the program's bytes
    cp949::Cutter m_cutter;
    std::array<char, 64 * 1024> m_shown;   // converted, not yet written; or held back for the editor
    std::size_t m_used = 0;
    bool m_holdsLastLine = false;          // an editor draws the unfinished last line
    std::string m_prompt;                  // the unfinished line of a CP949 screen, as UTF-8
};

// Standard input on a terminal. Lines come from the line editor where there
// is one, handed over in as many pieces as the caller's buffer needs;
// otherwise line editing and Ctrl-D stay the terminal's, and the escape
// sequences of keys it cannot edit with are taken out. What the editor
// gives, and what a UTF-8 terminal sends, is UTF-8, and is converted to
// CP949 (Cp949Writer); a CP949 terminal's own bytes pass as they are, and
// so do those of a terminal whose characters the program cannot speak for.
// A character that a read ends inside (a terminal in non-canonical mode
// delivers bytes as they come) waits for the rest of it.
class Keyboard
{
public:
    // `toCp949` is null where the terminal's bytes pass as they are and no
    // editor can be had.
    explicit Keyboard(const Cp949Writer* toCp949, bool typesUtf8)
        : m_toCp949(toCp949), m_converts(typesUtf8 && toCp949 != nullptr)
    {
    }

    // From now on lines are read through `editor`, after what `screen`
    // holds back as its prompt.
    void EditWith(LineEditor& editor, Screen& screen)
    {
        m_editor = &editor;
        m_screen = &screen;
        m_converts = m_toCp949 != nullptr;
    }

    // False, with errno set, if the terminal cannot be read.
    bool Read(char* into, std::size_t size, std::size_t& count)
    {
        count = 0;
        while (count == 0 && !m_ended) {
            if (!m_converts) {
                if (!ReadTyped(into, size, count))
                    return false;
                m_ended = count == 0;
                return true;
            }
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
            const auto [read, written] = (*m_toCp949)(m_typed.data(), m_waiting + got, into, size);
            std::memmove(m_typed.data(), m_typed.data() + read, m_waiting + got - read);
            m_waiting = m_waiting + got - read;
            count = written;
        }
        return true;
    }

private:
    // Up to `size` bytes as typed: from the terminal, or what is left of the
    // line the editor gave, the next line once that is used up.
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

    const Cp949Writer* m_toCp949;
    bool m_converts;                  // what is read is UTF-8, and converted
    std::array<char, 4096> m_typed;   // read, not yet converted: m_waiting bytes of a character not yet whole
    std::size_t m_waiting = 0;
    bool m_ended = false;
    LineEditor* m_editor = nullptr;   // none: the terminal edits lines itself
    terminal_keys::SequenceFilter m_sequences;   // for what the terminal's own editing gives
    Screen* m_screen = nullptr;       // standard output, whose unfinished line is the prompt
    const char* m_line = nullptr;     // what the editor gave, not yet handed on: m_lineLeft bytes
    std::size_t m_lineLeft = 0;
};

// ---- The terminal as the line editor sees it ----------------------------------
// The editor works in UTF-8 (line_editor.h). A UTF-8 terminal's bytes pass
// to it and from it as they are; a CP949 terminal's characters are
// converted both ways, so it edits whole characters just the same.

class Utf8EditedTerminal : public EditedTerminal
{
public:
    std::string_view Typed(unsigned char byte) override
    {
        m_typed = static_cast<char>(byte);
        return {&m_typed, 1};
    }

    bool Draw(std::string_view drawn) override { return WriteBytes(STDOUT_FILENO, drawn.data(), drawn.size()); }

private:
    char m_typed = 0;
};

// Typed bytes are cut into characters as the program's output is: a lead
// byte waits for its trail byte; one followed by a byte that is no trail
// byte (the ESC of an arrow, say) is half a character and is dropped, and
// that byte is taken afresh. What the editor draws is converted as the
// keyboard converts what it gives.
class Cp949EditedTerminal : public EditedTerminal
{
public:
    Cp949EditedTerminal(Utf8Table& table, const Cp949Writer& toCp949) : m_table(table), m_toCp949(toCp949) {}

    std::string_view Typed(unsigned char byte) override
    {
        m_typed.clear();   // a character's UTF-8 fits a string without allocating
        const char typed = static_cast<char>(byte);
        m_cutter.Cut(&typed, 1, [this](const char* character, std::size_t length) {
            if (length == 2)
                m_typed += m_table.Of(character, 2).View();
            else if (static_cast<unsigned char>(*character) < 0x80)
                m_typed += *character;
            return true;   // else a lead byte alone, 0x80 or 0xFF: no character of CP949
        });
        return m_typed;
    }

    bool Draw(std::string_view drawn) override
    {
        while (!drawn.empty()) {
            // A character the last piece ended inside comes first. What is
            // drawn never takes more bytes in CP949, so all of it is read
            // but such a character, which waits.
            const std::size_t taken = std::min(drawn.size(), m_drawn.size() - m_waiting);
            std::memcpy(m_drawn.data() + m_waiting, drawn.data(), taken);
            drawn.remove_prefix(taken);
            const std::size_t size = m_waiting + taken;
            const auto [read, written] = m_toCp949(m_drawn.data(), size, m_shown.data(), m_shown.size());
            m_waiting = size - read;
            std::memmove(m_drawn.data(), m_drawn.data() + read, m_waiting);
            // Refused, what was converted is lost, as it would be on a UTF-8
            // terminal: what is drawn next starts after it all the same.
            if (!WriteBytes(STDOUT_FILENO, m_shown.data(), written))
                return false;
        }
        return true;
    }

private:
    Utf8Table& m_table;
    const Cp949Writer& m_toCp949;
    cp949::Cutter m_cutter;               // holds a lead byte until its trail byte is typed
    std::string m_typed;                  // what the last byte completed, UTF-8
    std::array<char, 4096> m_drawn;       // drawn, not yet converted: m_waiting bytes of a character not yet whole
    std::size_t m_waiting = 0;
    std::array<char, 4096> m_shown;       // converted
};

// ---- Which streams are terminals -------------------------------------------

// The name of the user's locale for its character set, as the C library
// takes it: the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty.
std::string_view LocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = calls.getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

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
    std::optional<Cp949Writer> writer;
    std::optional<Screen> screens[2];       // standard output and standard error on a UTF-8 or CP949 terminal
    std::optional<Keyboard> keyboard;       // standard input on a terminal
    std::unique_ptr<EditedTerminal> edited;   // the terminal as the editor reads and draws it
    std::unique_ptr<LineEditor> editor;     // for the keyboard, where it is standard output's terminal too
};

Streams::Streams()
{
    const bool terminal[] = {calls.isatty(0) == 1, calls.isatty(1) == 1, calls.isatty(2) == 1};
    if (!(terminal[0] || terminal[1] || terminal[2]))
        return;
    const TerminalText text = TerminalTextOf(calls.codeset(), LocaleName());
    if (text != TerminalText::Bytes) {
        // A terminal is converted both ways or not at all: shown characters
        // but given what is typed as UTF-8 bytes, the program would store
        // names that it shows as nonsense. Some C libraries (musl) convert
        // CP949 to UTF-8 but not back; without both converters the bytes
        // pass as they are, and no editor can be had.
        toUtf8.emplace("UTF-8", "CP949");
        toCp949.emplace("CP949", "UTF-8");
        toUtf32.emplace("UTF-32LE", "UTF-8");   // no byte order mark: it tells one character's length
        if (toUtf8->IsOpen() && toCp949->IsOpen() && toUtf32->IsOpen()) {
            table.emplace(*toUtf8);
            writer.emplace(*toCp949, *toUtf32);
        } else {
            toUtf8.reset();
            toCp949.reset();
            toUtf32.reset();
        }
    }
    const bool utf8 = text == TerminalText::Utf8 && table;
    if (utf8 || text == TerminalText::Cp949) {
        for (int descriptor : {1, 2}) {
            if (terminal[descriptor])
                screens[descriptor - 1].emplace(descriptor, table ? &*table : nullptr, utf8);
        }
    }
    if (!terminal[0])
        return;
    keyboard.emplace(writer ? &*writer : nullptr, utf8);
    if (!terminal[1] || !table)
        return;
    if (utf8)
        edited = std::make_unique<Utf8EditedTerminal>();
    else
        edited = std::make_unique<Cp949EditedTerminal>(*table, *writer);
    editor = calls.openLineEditor(*edited);
    if (editor) {
        screens[0]->HoldLastLine();
        keyboard->EditWith(*editor, *screens[0]);
    }
}

std::optional<Streams> streams;

Streams& Decided()
{
    if (!streams)
        streams.emplace();
    return *streams;
}

// The character set of the user's locale; null where the system lacks the
// locale. Only LC_CTYPE is taken from the environment, and only for this:
// the C library goes on in the C locale, so numbers and the system's
// reasons for failures read as they always have.
const char* LocaleCodeset()
{
    static std::array<char, 64> codeset;
    if (setlocale(LC_CTYPE, "") == nullptr)
        return nullptr;
    std::snprintf(codeset.data(), codeset.size(), "%s", nl_langinfo(CODESET));
    setlocale(LC_CTYPE, "C");
    return codeset.data();
}

const char* Environment(const char* name)
{
    return std::getenv(name);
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

TerminalText TerminalTextOf(const char* codeset, std::string_view locale)
{
    if (codeset != nullptr && SaysUtf8(codeset))
        return TerminalText::Utf8;
    // How a user with a CP949 terminal says so, whether or not the system
    // has that locale.
    if ((codeset != nullptr && SaysCp949(codeset)) || SaysCp949(locale))
        return TerminalText::Cp949;
    if (codeset == nullptr)   // the system lacks the locale: its name is all there is
        return SaysUtf8(locale) ? TerminalText::Utf8 : TerminalText::Bytes;
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return TerminalText::Utf8;
    return TerminalText::Bytes;
}

PosixSystem RealSystem()
{
    return PosixSystem{::read,        ::write,      ::poll, ::select,      ::isatty,      LocaleCodeset,
                       Environment,   ::iconv_open, Iconv,  ::iconv_close, OpenLineEditor};
}

void UseSystem(const PosixSystem& system)
{
    streams.reset();
    calls = system;
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size)
{
    std::optional<Screen>& screen = Decided().screens[descriptor - 1];
    return screen ? screen->Write(bytes, size) : WriteBytes(descriptor, bytes, size);
}

bool ReadSome(char* into, std::size_t size, std::size_t& count)
{
    std::optional<Keyboard>& keyboard = Decided().keyboard;
    return keyboard ? keyboard->Read(into, size, count) : ReadBytes(into, size, count);
}

// The C library's words, in English whatever the locale.
void DescribeFailure(int error, char* text, std::size_t size)
{
    std::snprintf(text, size, "%s", std::strerror(error));
}

}  // namespace platform
