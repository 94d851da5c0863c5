// A line editor for answers typed at a terminal: the person moves through
// the line, erases and inserts whole characters, and calls back earlier
// answers, before Enter hands the line over. The editor works in UTF-8
// whatever the terminal's own characters are (UTF-8 or CP949): what is
// typed reaches it, and what it draws reaches the terminal, through an
// EditedTerminal that converts. CMake builds what gives it:
// src/line_editor_libedit.cpp with the libedit_*.cpp it hands its work to
// where libedit is found, src/line_editor_none.cpp otherwise, and then the
// terminal's own line editing serves.

#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

// The terminal as the editor reads and draws it: in UTF-8.
class EditedTerminal
{
public:
    virtual ~EditedTerminal() = default;

    // The UTF-8 of what the byte typed completes: nothing while it begins a
    // character, or where it ends none (a lead byte without its trail).
    // Stays until the next call.
    virtual std::string_view Typed(unsigned char byte) = 0;

    // Shows what the editor drew, UTF-8, in the terminal's characters.
    // False, with errno set, if the terminal refuses.
    virtual bool Draw(std::string_view drawn) = 0;
};

class LineEditor
{
public:
    virtual ~LineEditor() = default;

    // Reads one line, drawn after `prompt`: the UTF-8 text the program has
    // already shown on the line the cursor is on, so the editor can redraw
    // the whole line as it changes. The line, `length` bytes of UTF-8 that
    // end with '\n' if Enter ended it, stays at `line` until the next call;
    // `length` is 0 at the end of input. False, with errno set, if the
    // terminal cannot be read, which is no end of input.
    virtual bool ReadLine(std::string_view prompt, const char*& line, std::size_t& length) = 0;
};

// An editor for the terminal on standard input and standard output, which
// it reads and draws through `terminal`; or none where this build has no
// editor, or the editor cannot work the terminal (an unknown type, one that
// cannot move the cursor, a system with no UTF-8 locale to edit in): then
// the terminal edits lines itself.
std::unique_ptr<LineEditor> OpenLineEditor(EditedTerminal& terminal);

}  // namespace platform
