// Undo: the line before each change, kept and given back (edit_undo.h).

#include "edit_undo.h"

#include <utility>

namespace line_edits {

void Undo::Before(LineView line, bool typing)
{
    if (typing && m_typing)
        return;   // the run goes on
    m_typing = typing;
    if (!m_steps.empty() && m_steps.back().text == line.text)
        return;   // nothing has changed since: a move, or a key that changed nothing
    if (m_steps.size() == kSteps)
        m_steps.erase(m_steps.begin());
    m_steps.push_back(Line{std::wstring(line.text), line.cursor});
}

std::optional<Line> Undo::Back(std::wstring_view now)
{
    // Whatever is typed after an undo is a change of its own, not the end of
    // the run the undo took back.
    m_typing = false;
    while (!m_steps.empty() && m_steps.back().text == now)
        m_steps.pop_back();   // a change that changed nothing
    if (m_steps.empty())
        return std::nullopt;
    Line back = std::move(m_steps.back());
    m_steps.pop_back();
    return back;
}

// A run of typing needs no ending here: the key that ends a line is libedit's
// own, which ends a run before it acts (line_edits.h, StartLine).
void Undo::Clear()
{
    m_steps.clear();
}

}  // namespace line_edits
