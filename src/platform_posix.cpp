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
//
// This file decides which stream is what, the first time one is used, and
// hands each read and write to its part: the descriptors
// (posix_descriptors.h), the conversions (posix_conversions.h), a
// terminal's screens and keyboard (posix_terminal.h) and the terminal as
// the line editor sees it (posix_edited_terminal.h). Every system call goes
// through posix_system.h, which a test stands in for.

#include "platform.h"
#include "platform_posix.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "posix_conversions.h"
#include "posix_descriptors.h"
#include "posix_edited_terminal.h"
#include "posix_terminal.h"

namespace platform {

// ---- Which terminals show what ---------------------------------------------

namespace {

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

}  // namespace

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

// ---- Which streams are terminals -------------------------------------------

namespace {

// The name of the user's locale for its character set, as the C library
// takes it: the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty.
std::string_view LocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = SystemCalls().getenv(variable);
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
    const PosixSystem& calls = SystemCalls();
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

}  // namespace

// ---- The streams -----------------------------------------------------------

void UseSystem(const PosixSystem& system)
{
    streams.reset();
    ReplaceSystemCalls(system);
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

// Standard output and standard error on terminals, and on the same one.
bool ErrorSharesOutputsScreen()
{
    const PosixSystem& calls = SystemCalls();
    struct stat output, errors;
    return calls.isatty(1) == 1 && calls.isatty(2) == 1 && calls.fstat(1, &output) == 0
        && calls.fstat(2, &errors) == 0 && output.st_rdev == errors.st_rdev;
}

// The C library's words, in English whatever the locale.
void DescribeFailure(int error, char* text, std::size_t size)
{
    std::snprintf(text, size, "%s", std::strerror(error));
}

}  // namespace platform
