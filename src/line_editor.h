// A line editor for answers typed at a terminal that takes and shows UTF-8:
// the person moves through the line, erases and inserts whole characters,
// and calls back earlier answers, before Enter hands the line over. CMake
// builds one file that gives it: src/line_editor_libedit.cpp where libedit
// is found, src/line_editor_none.cpp otherwise, and then the terminal's own
// line editing serves.

#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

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

// An editor for the terminal on standard input and standard output, or none
// where this build has no editor, or the editor cannot work the terminal
// (an unknown type, or one that cannot move the cursor): then the terminal
// edits lines itself.
std::unique_ptr<LineEditor> OpenLineEditor();

}  // namespace platform
