// Keys from a terminal's bytes (terminal_keys.h). The forms are ECMA-48's,
// with the numbers and letters that xterm, rxvt, the Linux console, tmux
// and screen give their keys.

#include "terminal_keys.h"

#include <array>
#include <vector>

namespace terminal_keys {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kBackspace = 0x08;

// ---- Parameters ----------------------------------------------------------------

// The numbers of a sequence's parameters, "1;5" as {1, 5}; an empty one is
// 0. Nothing for a private form ("?1", "<0;5"), which no key takes.
std::optional<std::vector<int>> Numbers(const std::string& parameters)
{
    std::vector<int> numbers{0};
    for (char byte : parameters) {
        if (byte == ';') {
            numbers.push_back(0);
        } else if (byte >= '0' && byte <= '9') {
            if (numbers.back() < 1000)   // larger is no key's number, nor a modifier any terminal sends
                numbers.back() = numbers.back() * 10 + (byte - '0');
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

// A modifier parameter: 2 for Shift up to 16 for all four (its value less
// one, as bits); 0 or 1 for none.
unsigned ModifiersOf(int parameter)
{
    return parameter >= 2 ? static_cast<unsigned>(parameter - 1) & (kShift | kAlt | kCtrl | kMeta) : 0;
}

Key Named(KeyName name, unsigned modifiers, int number = 0)
{
    return Key{name, 0, modifiers, number};
}

// A key named by a letter at the end of a sequence: ESC [ D, ESC O D, and
// with modifiers ESC [ 1 ; 5 D. Lower-case letters are rxvt's arrows with
// Shift (ESC [ d) or with Ctrl (ESC O d).
std::optional<Key> Lettered(unsigned char letter, unsigned modifiers, unsigned lowerCase)
{
    switch (letter) {
    case 'A': return Named(KeyName::Up, modifiers);
    case 'B': return Named(KeyName::Down, modifiers);
    case 'C': return Named(KeyName::Right, modifiers);
    case 'D': return Named(KeyName::Left, modifiers);
    case 'H': return Named(KeyName::Home, modifiers);
    case 'F': return Named(KeyName::End, modifiers);
    case 'P': case 'Q': case 'R': case 'S': return Named(KeyName::Function, modifiers, letter - 'P' + 1);
    case 'a': return Named(KeyName::Up, modifiers | lowerCase);
    case 'b': return Named(KeyName::Down, modifiers | lowerCase);
    case 'c': return Named(KeyName::Right, modifiers | lowerCase);
    case 'd': return Named(KeyName::Left, modifiers | lowerCase);
    default: return std::nullopt;
    }
}

// A key named by a number before '~' (xterm, the Linux console) or before
// rxvt's '^' (Ctrl), '$' (Shift) and '@' (both): ESC [ 3 ~ for Delete.
std::optional<Key> Numbered(int number, unsigned modifiers)
{
    switch (number) {
    case 1: case 7: return Named(KeyName::Home, modifiers);
    case 2: return Named(KeyName::Insert, modifiers);
    case 3: return Named(KeyName::Delete, modifiers);
    case 4: case 8: return Named(KeyName::End, modifiers);
    case 5: return Named(KeyName::PageUp, modifiers);
    case 6: return Named(KeyName::PageDown, modifiers);
    default: break;
    }
    // F1 to F20, with the gaps the VT220 left between its groups of keys.
    static constexpr std::array<int, 20> kFunctionKeys = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                                          23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t index = 0; index < kFunctionKeys.size(); ++index) {
        if (kFunctionKeys[index] == number)
            return Named(KeyName::Function, modifiers, static_cast<int>(index) + 1);
    }
    return std::nullopt;
}

bool IsParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsOneNumber(const std::string& parameters)
{
    return !parameters.empty() && parameters.find_first_not_of("0123456789") == std::string::npos;
}
bool IsIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

// ---- Bytes into keys -------------------------------------------------------------

bool KeyReader::Continues(unsigned char byte) const
{
    switch (m_state) {
    case State::Ground: return false;
    case State::Utf8: return byte >= 0x80 && byte <= 0xBF;
    // Alt is for the keys of ASCII, and for Backspace; ESC before Enter, Tab
    // or another control key is no Alt: the key is read as it is.
    case State::Escape: return (byte >= 0x20 && byte < 0x80) || byte == kEscape || byte == kBackspace;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction: return IsParameterByte(byte) || IsIntermediateByte(byte) || IsFinalByte(byte);
    // A report is printable ASCII: a key typed after Alt-] ends it.
    case State::String: return (byte >= 0x20 && byte < 0x7F) || byte == kBell;
    }
    return false;
}

std::optional<Key> KeyReader::Feed(unsigned char byte)
{
    if (!Continues(byte))
        return Start(byte);   // between keys, or the key under way is dropped
    switch (m_state) {
    case State::Ground:
        break;

    case State::Utf8:
        m_character = (m_character << 6) | (byte & 0x3F);
        if (--m_left > 0)
            return std::nullopt;
        m_state = State::Ground;
        if (m_character < m_least || (m_character >= 0xD800 && m_character <= 0xDFFF) || m_character > 0x10FFFF)
            return std::nullopt;   // overlong, a surrogate, or beyond Unicode: no UTF-8
        return Key{KeyName::Character, m_character, 0, 0};

    case State::Escape:
        m_parameters.clear();
        m_unknown = false;
        switch (byte) {
        case '[': m_state = State::Csi; return std::nullopt;
        case 'O': m_state = State::Ss3; return std::nullopt;
        case ']': case 'P':   // a terminal's report (a colour, a setting)
            m_state = State::String;
            return std::nullopt;
        case kEscape:   // ESC ESC: Alt for the key after it (rxvt's Alt-Left is ESC ESC [ D)
            m_alt = kAlt;
            return std::nullopt;
        case '\\':   // the end of a string (ESC \ ), which no key has a use for
            m_state = State::Ground;
            return std::nullopt;
        default:
            m_state = State::Ground;
            return Key{KeyName::Character, byte, kAlt, 0};
        }

    case State::LinuxFunction:
        if (byte >= 'A' && byte <= 'E') {
            m_state = State::Ground;
            return Named(KeyName::Function, m_alt, byte - 'A' + 1);
        }
        m_state = State::Csi;   // no key of the Linux console: taken whole all the same
        m_unknown = true;
        return Feed(byte);

    case State::Csi:
        if (m_parameters.empty() && !m_unknown && byte == '[') {
            m_state = State::LinuxFunction;
            return std::nullopt;
        }
        [[fallthrough]];
    case State::Ss3:
        if (IsParameterByte(byte)) {
            if (m_parameters.size() < kParameters)
                m_parameters.push_back(static_cast<char>(byte));
            else
                m_unknown = true;
            return std::nullopt;
        }
        // rxvt ends Shift's keys with '$' after one number (ESC [ 7 $);
        // elsewhere '$' is an intermediate byte, as in ESC [ 1 ; 2 $ y.
        if (IsIntermediateByte(byte) && !(byte == '$' && m_state == State::Csi && IsOneNumber(m_parameters))) {
            m_unknown = true;   // no key has one
            return std::nullopt;
        }
        {
            const State state = m_state;
            m_state = State::Ground;
            if (m_unknown)
                return std::nullopt;
            return state == State::Csi ? Sequence(byte) : SingleShift(byte);
        }

    case State::String:
        if (byte == kBell)
            m_state = State::Ground;   // its end, as ESC \ is too
        return std::nullopt;
    }
    return std::nullopt;
}

// The first byte of a key.
std::optional<Key> KeyReader::Start(unsigned char byte)
{
    m_state = State::Ground;
    m_alt = 0;
    if (byte == kEscape) {
        m_state = State::Escape;
        return std::nullopt;
    }
    if (byte < 0x80)
        return Key{KeyName::Character, byte, 0, 0};
    if (byte >= 0xC2 && byte <= 0xF4) {
        m_left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        m_least = m_left == 3 ? 0x10000 : m_left == 2 ? 0x800 : 0x80;
        m_character = byte & (0x3F >> m_left);
        m_state = State::Utf8;
    }
    return std::nullopt;   // a byte no character starts with is dropped
}

// ---- Escape sequences out of typed text ------------------------------------------

std::size_t SequenceFilter::Strip(char* bytes, std::size_t size)
{
    std::size_t kept = 0;
    for (std::size_t at = 0; at < size; ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (m_keys.InASequence() && m_keys.Continues(byte)) {
            m_keys.Feed(byte);   // a key's: dropped with the rest of it
        } else if (byte == kEscape) {
            m_keys.Feed(byte);
        } else {
            m_keys = KeyReader{};   // text: as typed
            bytes[kept++] = static_cast<char>(byte);
        }
    }
    return kept;
}

// A control sequence: ESC [ parameters final.
std::optional<Key> KeyReader::Sequence(unsigned char final) const
{
    const auto numbers = Numbers(m_parameters);
    if (!numbers)
        return std::nullopt;
    const int first = (*numbers)[0];
    const int second = numbers->size() > 1 ? (*numbers)[1] : 0;
    switch (final) {
    case '~': return Numbered(first, ModifiersOf(second) | m_alt);
    case '^': return Numbered(first, ModifiersOf(second) | kCtrl | m_alt);
    case '$': return Numbered(first, ModifiersOf(second) | kShift | m_alt);
    case '@': return Numbered(first, ModifiersOf(second) | kCtrl | kShift | m_alt);
    default: break;
    }
    // ESC [ 1 ; 5 D, or with the modifier alone: ESC [ 5 D.
    const unsigned modifiers = ModifiersOf(numbers->size() > 1 ? second : first) | m_alt;
    return Lettered(final, modifiers, kShift);
}

// A single shift: ESC O letter, the keys of a terminal in its application
// mode, with a modifier before the letter on some (ESC O 5 D); rxvt's
// Ctrl-arrows (ESC O d); and the keypad's keys as the characters on them.
std::optional<Key> KeyReader::SingleShift(unsigned char final) const
{
    const auto numbers = Numbers(m_parameters);
    if (!numbers)
        return std::nullopt;
    const unsigned modifiers = ModifiersOf(numbers->back()) | m_alt;
    if (final == 'M')
        return Key{KeyName::Character, U'\r', modifiers, 0};
    if (final == 'X')
        return Key{KeyName::Character, U'=', modifiers, 0};
    if (final >= 'j' && final <= 'y')   // * + , - . / and 0 to 9
        return Key{KeyName::Character, static_cast<char32_t>(U"*+,-./0123456789"[final - 'j']), modifiers, 0};
    return Lettered(final, modifiers, kCtrl);
}

}  // namespace terminal_keys
