// The line the editor's rules work on (line_edits.h), and the few facts
// about characters that every rule shares. Characters are wide, a code
// point each, as libedit holds them.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace line_edits {

// A line and its cursor, which stands before text[cursor] (at the end when
// it is text.size()).
struct Line
{
    std::wstring text;
    std::size_t cursor = 0;

    bool operator==(const Line&) const = default;
};

// The line as libedit holds it, looked at rather than copied: a key that
// only types or moves costs nothing however long the line is.
struct LineView
{
    std::wstring_view text;
    std::size_t cursor = 0;
};

// The character Ctrl and `letter` give.
constexpr wchar_t Control(char letter) { return static_cast<wchar_t>(letter & 0x1F); }

constexpr wchar_t kBackspace = 0x7F;   // Backspace, as most terminals send it

// Whether `character` is text: a blank or anything printable, not a control
// character (C0, DEL or C1).
constexpr bool IsTyped(wchar_t character)
{
    return character >= 0x20 && character != kBackspace && !(character >= 0x80 && character <= 0x9F);
}

}  // namespace line_edits
