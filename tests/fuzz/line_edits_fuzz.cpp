// The line editor's rules (src/line_edits.h) under libFuzzer: the bytes are
// keys typed at a terminal, read by the key reader and played by the typist
// of the tables (tests/platform/typist.h), Enter, Ctrl-R and the answers
// included. What must hold whatever is typed, not only that nothing crashes:
//
// - the cursor stays within the line;
// - undo, after any keys, gives back a line that was there before, in the
//   line being typed, however many times it is pressed.
//
// A property that does not hold aborts, and libFuzzer keeps the input.
// tests/fuzz/plain.sh builds and runs it.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "line_edits.h"
#include "typist.h"

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", property);
        std::abort();
    }
}

// Ctrl-Y after Ctrl-U and Ctrl-Y doubles a line, three keys at a time: past
// this many characters an input has shown what it can.
constexpr std::size_t kLongest = 4096;

}  // namespace

// Words for Alt-D and Alt-Backspace are read in the user's character set,
// as in the program while a line is read: Hangul is letters in C.UTF-8.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Typist typist;
    typist.aside = 0;   // the line alone, so that a read past either end is AddressSanitizer's to see
    std::set<std::wstring> seen{L""};   // every text the line being typed has had
    std::size_t answered = 0;
    for (std::size_t at = 0; at < bytes.size() && typist.line.text.size() <= kLongest; ++at) {
        typist.Type(bytes.substr(at, 1));
        if (typist.answers.size() != answered) {   // Enter: a new line
            answered = typist.answers.size();
            seen = {L""};
        }
        Check(typist.line.cursor <= typist.line.text.size(), "the cursor stays within the line");
        seen.insert(typist.line.text);
    }

    for (std::size_t undo = 0; undo <= line_edits::Undo::kSteps; ++undo) {
        typist.Press(terminal_keys::Key{terminal_keys::KeyName::Character, U'\x1f', 0, 0});   // Ctrl-_
        Check(typist.line.cursor <= typist.line.text.size(), "the cursor stays within the line");
        Check(seen.count(typist.line.text) == 1, "undo gives back a line that was there before");
    }
    return 0;
}
