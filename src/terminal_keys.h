// Keys as a terminal sends them: bytes in, keys out, with no terminal and
// no line editor in between, so that a table can say what every sequence
// is. A terminal sends a character as its UTF-8 bytes and a key such as
// Home as a whole escape sequence, in one of several forms whatever TERM
// claims: ECMA-48's control sequence (ESC '[', parameter bytes, one final
// byte: Home as ESC [ H, ESC [ 1 ~ or rxvt's ESC [ 7 ~, Ctrl-Left as
// ESC [ 1 ; 5 D), the single shift (ESC 'O' and a letter: ESC O H), or
// ESC before a character for Alt. A terminal also answers some questions
// other programs ask of it with a string (ESC ] or ESC P, then text, then
// BEL or ESC \), which may come late, while this program reads. The
// reader takes each sequence whole, however the bytes are cut into reads;
// one it does not know gives no key, so that no tail of it is ever typed.

#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace terminal_keys {

enum class KeyName : unsigned char {
    Character,   // a character typed, control characters included
    Up,
    Down,
    Right,
    Left,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    Function,    // F1 to F20, in `number`
};

// Modifiers, as the terminal's parameter says them (its value less one).
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
constexpr unsigned kMeta = 8;

struct Key
{
    KeyName name = KeyName::Character;
    char32_t character = 0;   // a Character's code point
    unsigned modifiers = 0;
    int number = 0;           // a Function key's

    bool operator==(const Key&) const = default;
};

// Reads keys from the bytes a terminal sends, one byte at a time. A byte
// ends at most one key; one that cannot belong to the sequence under way
// drops that sequence and starts afresh. Bytes that are no UTF-8 give no
// key. However long a sequence, the reader keeps no more than a few bytes.
class KeyReader
{
public:
    std::optional<Key> Feed(unsigned char byte);

    // Whether `byte` belongs to the key under way; one that does not drops
    // it and starts a key of its own.
    bool Continues(unsigned char byte) const;

    // Whether an escape sequence is under way.
    bool InASequence() const { return m_state != State::Ground && m_state != State::Utf8; }

private:
    enum class State : unsigned char {
        Ground,          // between keys
        Utf8,            // inside a character of several bytes
        Escape,          // after ESC
        Csi,             // after ESC [
        LinuxFunction,   // after ESC [ [ (the Linux console's F1 to F5)
        Ss3,             // after ESC O
        String,          // after ESC ] or ESC P: a terminal's report, until BEL or ESC \, no key
    };

    std::optional<Key> Start(unsigned char byte);
    std::optional<Key> Sequence(unsigned char final) const;
    std::optional<Key> SingleShift(unsigned char final) const;

    State m_state = State::Ground;
    unsigned m_alt = 0;              // kAlt for the sequence under way, after ESC ESC
    char32_t m_character = 0;        // the code point so far
    int m_left = 0;                  // continuation bytes still to come
    char32_t m_least = 0;            // the least code point that many bytes may give
    std::string m_parameters;        // of the sequence under way, at most kParameters bytes
    bool m_unknown = false;          // the sequence under way is known to give no key
    static constexpr std::size_t kParameters = 16;
};

// Takes the escape sequences out of text typed at a terminal that edits
// lines itself (the kernel's canonical mode), where Left arrives as ESC [ D
// inside the line: every other byte stays as it is, a byte that is no UTF-8
// included, so that the text is converted as it always was. A sequence cut
// between two pieces of text is known as one all the same.
class SequenceFilter
{
public:
    // Strips `size` bytes in place; how many are left.
    std::size_t Strip(char* bytes, std::size_t size);

private:
    KeyReader m_keys;   // only ever inside a sequence, or between keys
};

}  // namespace terminal_keys
