// The line editor's own rules: what undo puts back (edit_undo.h), what a
// cut takes and what Ctrl-Y pastes (edit_cuts.h), the answers Up and Down
// call back (edit_history.h), and Ctrl-R's search through them
// (edit_search.h). Each is plain code, a line and its cursor in and a line
// and its cursor out (edit_line.h), with no libedit and no terminal in it,
// so that a table can say what each rule does, as one says what each key is
// (src/terminal_keys.h). This file holds the keys that lead to each rule.
//
// libedit_keys.cpp hands every key the person presses to
// `LineEdits::Take`, with the line as it stands, and does what it answers:
// hands the key to libedit, whose own functions type, erase and move (and
// say so here first, so that undo knows of them), puts the line given here
// in libedit's line, rings the bell, or nothing.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "edit_cuts.h"
#include "edit_history.h"
#include "edit_line.h"
#include "edit_search.h"
#include "edit_undo.h"
#include "terminal_keys.h"

namespace line_edits {

// What the editor is to do with a key.
enum class Response : unsigned char {
    Hand,     // hand it to libedit, whose function acts
    Show,     // put Shown() in the line
    Bell,     // nothing can be done: ring the bell, as libedit's keys do
    Nothing,
};

class LineEdits
{
public:
    // A new line is read: undo, the mark and a search start afresh, and Up
    // and Down from the newest answer; what is kept for Ctrl-Y and the
    // answers stay. A count, Ctrl-X, a row of cuts and a run of typing never
    // reach the next line: the key that ends a line (Enter, Ctrl-D) is
    // libedit's, and such a key uses up a count and ends a row and a run,
    // as the key after Ctrl-X ends that.
    void StartLine();

    // What `key` does to `line`, the line as the keys before it left it.
    Response Take(const terminal_keys::Key& key, LineView line);

    // The line Response::Show puts in place; after a key that ended a
    // search, the line it showed last until the key itself shows another.
    const Line& Shown() const { return m_shown; }

    // An answer handed over (Enter), kept for Up, Down and Ctrl-R; false
    // if it is not kept (empty, or the same as the one before).
    bool Answered(std::wstring_view answer);

    bool Searching() const { return m_search.Active(); }
    std::wstring SearchPrompt() const { return m_search.Prompt(); }

    // What Ctrl-Y pastes.
    const std::wstring& Kept() const { return m_cuts.Kept(); }
    const History& Answers() const { return m_history; }

private:
    Response Command(const terminal_keys::Key& key, LineView line);
    Response Show(std::optional<Line> line);

    Undo m_undo;
    Cuts m_cuts;
    History m_history;
    Search m_search;
    Line m_shown;
    bool m_controlX = false;    // Ctrl-X was the last key
    std::size_t m_mark = 0;     // set by Ctrl-Space; the start of the line until then
    std::size_t m_count = 0;    // typed with Alt and digits, for the key after them
    bool m_counting = false;
};

}  // namespace line_edits
