// The line libedit edits, and its wide characters (libedit_line.h).

#include "libedit_line.h"

#include <cwchar>

#include "libedit_calls.h"

namespace platform {

// ---- The line --------------------------------------------------------------

line_edits::LineView LineOf(EditLine* editor)
{
    // lastchar points one past the last character, so both numbers count from buffer.
    const LineInfoW* line = LibeditCalls().el_wline(editor);
    return {std::wstring_view(line->buffer, static_cast<std::size_t>(line->lastchar - line->buffer)),
            static_cast<std::size_t>(line->cursor - line->buffer)};
}

bool Replace(EditLine* editor, const line_edits::Line& state)
{
    const Libedit& calls = LibeditCalls();
    const line_edits::LineView now = LineOf(editor);
    if (now.text != state.text) {
        // el_deletestr erases backwards from the cursor, so the cursor goes to the end first: in
        // "abc" with the cursor at 1 it moves 2, then 3 are deleted. `now` looks into libedit's
        // buffer, so from here only its sizes are used.
        calls.el_cursor(editor, static_cast<int>(now.text.size() - now.cursor));
        calls.el_deletestr(editor, static_cast<int>(now.text.size()));
        // el_winsertstr returns -1 for an empty string too, which would pass for a failure. After
        // a real one the old text is already gone.
        if (!state.text.empty() && calls.el_winsertstr(editor, state.text.c_str()) != 0)
            return false;
        // Inserting leaves the cursor at the end, and el_cursor moves by a difference: for place 2
        // of 5 characters, -3.
        calls.el_cursor(editor, static_cast<int>(state.cursor) - static_cast<int>(state.text.size()));
    } else {
        calls.el_cursor(editor, static_cast<int>(state.cursor) - static_cast<int>(now.cursor));
    }
    return true;
}

// ---- UTF-8 and wide characters ---------------------------------------------

std::wstring Widened(std::string_view text)
{
    std::wstring wide;
    std::mbstate_t state{};
    while (!text.empty()) {
        wchar_t character = L'?';
        std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            character = L'?';
            length = 1;
            // After a failure the state may be half-way through a character, so decoding starts
            // afresh at the next byte: E2 82 at the end gives two '?'.
            state = std::mbstate_t{};
        } else if (length == 0) {
            // A length of 0 would remove nothing, and the loop would never end.
            length = 1;   // a NUL byte, kept as one
        }
        wide.push_back(character);
        text.remove_prefix(length);
    }
    return wide;
}

void AppendUtf8(std::string& text, wchar_t character)
{
    // Where wchar_t is signed, a negative one becomes huge here and reaches the last branch.
    const auto code = static_cast<unsigned long>(character);
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // U+D55C becomes ED 95 9C: its top 4 bits, then 6 and 6.
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back('\xFF');
    }
}

}  // namespace platform
