// The keys a person presses, on their way to libedit. The key reader
// (terminal_keys.h) takes what the terminal sends, a byte at a time, and
// the program's own rules (line_edits.h) say what each key does. A key that
// is libedit's is handed to it as one thing: a character its emacs map
// knows (Ctrl-A, Ctrl-T, Backspace, a letter), ESC and a character for Alt
// (its map has Alt-b, Alt-f, Alt-c), or one of the codes below, each bound
// to a function. A key of the program's own is handed as kShow, which puts
// the line the rules made in libedit's, or kBell. The codes are C1 control
// characters, which no one types (typed, they are dropped), and each is a
// single character, so that no key leaves a tail for libedit to type. Their
// places in libedit's map were its Alt-Ctrl keys for terminals that set the
// eighth bit; it has those as ESC and a control character too, which is how
// a terminal sends them.

#pragma once

#include <histedit.h>

#include <array>
#include <string>

#include "libedit_drawing.h"
#include "line_editor.h"
#include "line_edits.h"
#include "terminal_keys.h"

namespace platform {

enum Code : wchar_t {
    kLeft = 0x80,
    kRight,
    kWordLeft,
    kWordRight,
    kHome,
    kEnd,
    kDelete,
    kShow,       // the line as a key of the program's own made it
    kBell,       // a key of the program's own that can do nothing here
    kRedraw,
};

struct Bound
{
    Code code;
    const wchar_t* function;
};

// libedit's own functions for the codes; kShow is the program's.
constexpr std::array<Bound, 9> kBound = {{
    {kLeft, L"ed-prev-char"},
    {kRight, L"ed-next-char"},
    {kWordLeft, L"ed-prev-word"},
    {kWordRight, L"em-next-word"},
    {kHome, L"ed-move-to-beg"},
    {kEnd, L"ed-move-to-end"},
    {kDelete, L"ed-delete-next-char"},
    {kBell, L"ed-unassigned"},   // rings the bell, as libedit does for a key it has no function for
    {kRedraw, L"ed-redisplay"},
}};

// What libedit reads of the keys, one character at a time, through the
// editor's read callback (EL_GETCFN, line_editor_libedit.cpp): those handed
// for the keys read so far, and when there are none, the next key read from
// the terminal a byte at a time, so that what follows the line stays there
// for whoever reads the terminal next. Before each wait, what libedit drew
// is shown; a wait for a terminal that says "not now" is the streams' own
// (posix_descriptors.h).
class HandedKeys
{
public:
    HandedKeys(EditLine* editor, Drawing& drawing, EditedTerminal& terminal, line_edits::LineEdits& edits)
        : m_editor(editor), m_drawing(drawing), m_terminal(terminal), m_edits(edits)
    {
    }

    // The next character into `into`: 1, 0 at the end of input, -1 (errno
    // set) if the terminal cannot be read. Throws std::bad_alloc where
    // memory runs out.
    int Next(wchar_t* into);

private:
    void Take(const terminal_keys::Key& key);

    EditLine* m_editor;
    Drawing& m_drawing;
    EditedTerminal& m_terminal;
    line_edits::LineEdits& m_edits;
    terminal_keys::KeyReader m_keys;
    std::wstring m_handed;   // characters for libedit not yet read
};

}  // namespace platform
