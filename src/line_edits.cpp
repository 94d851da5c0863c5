// The keys that lead to each of the editor's rules (line_edits.h), and what
// the editor is to do with each.

#include "line_edits.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace line_edits {

// The keys of the program's own, and what each does; every other key is
// libedit's. Ctrl-U and Ctrl-W cut as a shell's do, Ctrl-Y pastes what they
// kept (libedit's would paste what Backspace erased last too), Ctrl-Space
// sets the mark (libedit's would type the key after it: the terminal's
// settings bind it to quoting the next key), and Up, Down and Ctrl-R go
// through the answers kept here, so that Up goes on from what Ctrl-R found.

namespace {

enum class Does : unsigned char {
    Nothing,
    Types,          // libedit types the character
    Edits,          // libedit's own function for the key: erase, move, swap, Enter
    Counts,         // Alt and a digit: a count for the key after it (libedit's too)
    ControlX,       // the prefix of Ctrl-X Ctrl-U and Ctrl-X Ctrl-X
    Undoes,
    Cuts,
    Pastes,
    SetsMark,
    CopiesRegion,
    ExchangesMark,  // the cursor goes to the mark, and the mark to where the cursor was
    Earlier,
    Later,
    Searches,
};

struct Action
{
    Does does;
    CutKey cut = CutKey::BackToBlank;   // for Does::Cuts
};

Action ActionOf(const terminal_keys::Key& key)
{
    using terminal_keys::KeyName;
    switch (key.name) {
    case KeyName::Up: case KeyName::PageUp: return {Does::Earlier};
    case KeyName::Down: case KeyName::PageDown: return {Does::Later};
    case KeyName::Insert: case KeyName::Function: return {Does::Nothing};
    case KeyName::Left: case KeyName::Right: case KeyName::Home: case KeyName::End: case KeyName::Delete:
        return {Does::Edits};
    case KeyName::Character: break;
    }
    const auto character = static_cast<wchar_t>(key.character);
    if (character >= 0x80 && character <= 0x9F)
        return {Does::Nothing};   // C1 control characters: no one types them
    if (key.modifiers == terminal_keys::kAlt) {
        switch (character) {
        case L'd': case L'D': return {Does::Cuts, CutKey::WordOn};
        case kBackspace: case Control('H'): return {Does::Cuts, CutKey::WordBack};
        case L'w': case L'W': return {Does::CopiesRegion};
        default: break;
        }
        return {character >= L'0' && character <= L'9' ? Does::Counts : Does::Edits};
    }
    if (key.modifiers != 0)   // the keypad's characters with Ctrl or Shift: as they are, Alt as Alt
        return {(key.modifiers & terminal_keys::kAlt) == 0 && IsTyped(character) ? Does::Types : Does::Edits};
    switch (character) {
    case Control('@'): return {Does::SetsMark};   // Ctrl-Space
    case Control('N'): return {Does::Later};
    case Control('P'): return {Does::Earlier};
    case Control('R'): return {Does::Searches};
    case Control('K'): return {Does::Cuts, CutKey::ToEnd};
    case Control('U'): return {Does::Cuts, CutKey::ToStart};
    case Control('W'): return {Does::Cuts, CutKey::BackToBlank};
    case Control('X'): return {Does::ControlX};
    case Control('Y'): return {Does::Pastes};
    case Control('_'): return {Does::Undoes};
    default: break;
    }
    return {IsTyped(character) ? Does::Types : Does::Edits};
}

// The key after Ctrl-X: Ctrl-U undoes, Ctrl-X exchanges the cursor and the
// mark, any other does nothing.
Action AfterControlX(const terminal_keys::Key& key)
{
    const bool plain = key.name == terminal_keys::KeyName::Character && key.modifiers == 0;
    if (plain && key.character == static_cast<char32_t>(Control('U')))
        return {Does::Undoes};
    if (plain && key.character == static_cast<char32_t>(Control('X')))
        return {Does::ExchangesMark};
    return {Does::Nothing};
}

// Whether the key hands libedit anything: one that does not leaves a count
// typed before it to the key after it, as libedit, which never sees the
// key, leaves its own; so both take the same count.
bool HandsLibedit(Does does)
{
    return does != Does::Nothing && does != Does::ControlX && does != Does::SetsMark && does != Does::CopiesRegion;
}

// libedit's own limit on a count: a digit after it is refused, and the
// count is dropped.
constexpr std::size_t kMostCounted = 1000000;

}  // namespace

void LineEdits::StartLine()
{
    m_undo.Clear();
    m_history.StartLine();
    m_search = Search{};
    m_mark = 0;
}

bool LineEdits::Answered(std::wstring_view answer)
{
    if (!answer.empty() && answer.back() == L'\n')
        answer.remove_suffix(1);
    return m_history.Add(answer);
}

Response LineEdits::Take(const terminal_keys::Key& key, LineView line)
{
    if (m_search.Active()) {
        switch (m_search.Take(key, m_history)) {
        case Search::Outcome::Shows:
        case Search::Outcome::GaveUp: return Show(m_search.Shown());
        case Search::Outcome::Nothing: return Response::Nothing;
        case Search::Outcome::Ended: break;
        }
        // The line is the one the search showed last (Shown()), and the key
        // acts on it.
        if (const auto found = m_search.Found(m_history))
            m_history.Found(*found, m_search.Before());
    }
    return Command(key, line);
}

Response LineEdits::Command(const terminal_keys::Key& key, LineView line)
{
    const Action action = m_controlX ? AfterControlX(key) : ActionOf(key);
    m_controlX = false;
    if (action.does != Does::Cuts)
        m_cuts.EndRow();
    const std::size_t count = m_counting ? m_count : 1;
    if (action.does != Does::Counts && HandsLibedit(action.does))
        m_counting = false;

    switch (action.does) {
    case Does::Nothing:
        return Response::Nothing;
    case Does::ControlX:
        m_controlX = true;
        return Response::Nothing;
    case Does::Types:
        m_undo.Before(line, true);
        return Response::Hand;
    case Does::Edits:
        m_undo.Before(line, false);
        return Response::Hand;
    case Does::Counts: {
        const auto digit = static_cast<std::size_t>(key.character - U'0');
        if (m_counting && m_count > kMostCounted) {
            m_counting = false;
        } else {
            m_count = m_counting ? m_count * 10 + digit : digit;
            m_counting = true;
        }
        m_undo.Before(line, false);
        return Response::Hand;
    }
    case Does::Undoes:
        return Show(m_undo.Back(line.text));
    case Does::Cuts:
        m_undo.Before(line, false);
        return Show(m_cuts.Cut(action.cut, line, count));
    case Does::Pastes:
        m_undo.Before(line, false);
        return Show(m_cuts.Paste(line));
    case Does::SetsMark:
        m_mark = line.cursor;
        return Response::Nothing;
    case Does::CopiesRegion: {
        const std::size_t mark = std::min(m_mark, line.text.size());
        const std::size_t from = std::min(mark, line.cursor);
        m_cuts.Copy(line.text.substr(from, std::max(mark, line.cursor) - from));
        return Response::Nothing;
    }
    case Does::ExchangesMark: {
        m_undo.Before(line, false);
        const std::size_t mark = std::min(m_mark, line.text.size());
        m_mark = line.cursor;
        return Show(Line{std::wstring(line.text), mark});
    }
    case Does::Earlier:
        m_undo.Before(line, false);
        return Show(m_history.Earlier(line));
    case Does::Later:
        m_undo.Before(line, false);
        return Show(m_history.Later());
    case Does::Searches:
        m_undo.Before(line, false);
        m_search.Start(line, m_history);
        return Show(m_search.Shown());   // drawn again, after the search's prompt
    }
    return Response::Nothing;
}

Response LineEdits::Show(std::optional<Line> line)
{
    if (!line)
        return Response::Bell;
    m_shown = std::move(*line);
    return Response::Show;
}

}  // namespace line_edits
