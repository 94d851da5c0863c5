// The line editor's own rules (line_edits.h), in the order the header has
// them: undo, cut and paste, the answers, the search, and the keys that
// lead to each.

#include "line_edits.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace line_edits {
namespace {

constexpr wchar_t Control(char letter) { return static_cast<wchar_t>(letter & 0x1F); }

constexpr wchar_t kDelete = 0x7F;   // Backspace, as most terminals send it

bool IsBlank(wchar_t character) { return character == L' ' || character == L'\t'; }

}  // namespace

bool IsTyped(wchar_t character)
{
    return character >= 0x20 && character != kDelete && !(character >= 0x80 && character <= 0x9F);
}

// ---- Undo ------------------------------------------------------------------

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

void Undo::Clear()
{
    m_steps.clear();
    m_typing = false;
}

// ---- Cut and paste ---------------------------------------------------------

bool IsWordCharacter(wchar_t character)
{
    return std::iswalnum(static_cast<std::wint_t>(character)) || std::wstring_view(L"*?_-.[]~=").find(character) != std::wstring_view::npos;
}

std::optional<Line> Cuts::Cut(CutKey key, LineView line, std::size_t count)
{
    const bool joined = m_inARow;
    m_inARow = true;   // even a cut that takes nothing goes on the row
    const std::wstring_view text = line.text;
    const std::size_t cursor = std::min(line.cursor, text.size());
    std::size_t from = cursor;
    std::size_t to = cursor;
    switch (key) {
    case CutKey::BackToBlank:
        while (from > 0 && IsBlank(text[from - 1]))
            --from;
        while (from > 0 && !IsBlank(text[from - 1]))
            --from;
        if (from == cursor)
            return std::nullopt;
        break;
    case CutKey::ToStart:
        from = 0;
        break;
    case CutKey::ToEnd:
        to = text.size();
        break;
    case CutKey::WordOn:
        if (cursor == text.size())
            return std::nullopt;
        for (std::size_t word = 0; word < count && to < text.size(); ++word) {
            while (to < text.size() && !IsWordCharacter(text[to]))
                ++to;
            while (to < text.size() && IsWordCharacter(text[to]))
                ++to;
        }
        break;
    case CutKey::WordBack:
        if (cursor == 0)
            return std::nullopt;
        for (std::size_t word = 0; word < count && from > 0; ++word) {
            while (from > 0 && !IsWordCharacter(text[from - 1]))
                --from;
            while (from > 0 && IsWordCharacter(text[from - 1]))
                --from;
        }
        break;
    }

    const std::wstring_view cut = text.substr(from, to - from);
    if (!cut.empty()) {
        if (!joined)
            m_kept = cut;
        else if (from < cursor)
            m_kept.insert(0, cut);   // cut backwards: it stood before what the row has
        else
            m_kept += cut;
    }
    Line after{std::wstring(text.substr(0, from)), from};
    after.text += text.substr(to);
    return after;
}

std::optional<Line> Cuts::Paste(LineView line) const
{
    if (m_kept.empty())
        return std::nullopt;
    const std::size_t cursor = std::min(line.cursor, line.text.size());
    Line after{std::wstring(line.text.substr(0, cursor)), cursor + m_kept.size()};
    after.text += m_kept;
    after.text += line.text.substr(cursor);
    return after;
}

void Cuts::Copy(std::wstring_view text)
{
    m_kept = text;
}

// ---- The answers of this run ------------------------------------------------

bool History::Add(std::wstring_view answer)
{
    if (answer.empty() || (!m_answers.empty() && m_answers.back() == answer))
        return false;
    if (m_answers.size() == kAnswers)
        m_answers.pop_front();
    m_answers.emplace_back(answer);
    m_at = m_answers.size();
    return true;
}

void History::StartLine()
{
    m_at = m_answers.size();
    m_typed.clear();
}

std::optional<Line> History::Earlier(LineView line)
{
    if (m_at == 0)
        return std::nullopt;
    if (m_at == m_answers.size())
        m_typed = line.text;
    --m_at;
    return Line{m_answers[m_at], m_answers[m_at].size()};
}

std::optional<Line> History::Later()
{
    if (m_at >= m_answers.size())
        return std::nullopt;
    ++m_at;
    const std::wstring& shown = m_at == m_answers.size() ? m_typed : m_answers[m_at];
    return Line{shown, shown.size()};
}

void History::Found(std::size_t at, const Line& typed)
{
    if (m_at == m_answers.size())
        m_typed = typed.text;
    m_at = at;
}

// ---- Searching earlier answers (Ctrl-R) --------------------------------------

void Search::Start(LineView line, const History& answers)
{
    m_active = true;
    m_pattern.clear();
    m_steps.clear();
    m_failed = false;
    m_before = Line{std::wstring(line.text), line.cursor};
    m_shown = m_before;
    m_match = answers.Size();
}

Search::Outcome Search::Take(const terminal_keys::Key& key, const History& answers)
{
    const bool plain = key.name == terminal_keys::KeyName::Character && key.modifiers == 0;
    const auto character = static_cast<wchar_t>(key.character);
    if (plain && character == Control('R')) {
        m_steps.push_back({m_pattern.size(), m_match, m_failed, m_shown.cursor});
        Find(m_match, answers);   // older than the one shown
        return Outcome::Shows;
    }
    if (plain && character == Control('G')) {
        m_active = false;
        m_shown = m_before;
        return Outcome::GaveUp;
    }
    if (plain && (character == kDelete || character == Control('H'))) {
        if (m_steps.empty())
            return Outcome::Nothing;
        const Step step = m_steps.back();
        m_steps.pop_back();
        m_pattern.resize(step.pattern);
        m_match = step.match;
        m_failed = step.failed;
        m_shown = m_match == answers.Size() ? m_before : Line{answers[m_match], step.cursor};
        return Outcome::Shows;
    }
    if (plain && IsTyped(character)) {
        m_steps.push_back({m_pattern.size(), m_match, m_failed, m_shown.cursor});
        m_pattern.push_back(character);
        Find(m_match == answers.Size() ? m_match : m_match + 1, answers);   // the one shown may still do
        return Outcome::Shows;
    }
    m_active = false;
    return Outcome::Ended;
}

// Shows the newest of the answers before `below` that holds what is searched
// for; where none does, what was shown stays and the prompt says so.
void Search::Find(std::size_t below, const History& answers)
{
    for (std::size_t at = below; at-- > 0;) {
        const std::size_t found = answers[at].find(m_pattern);
        if (found != std::wstring::npos) {
            m_match = at;
            m_failed = false;
            m_shown = Line{answers[at], found};
            return;
        }
    }
    m_failed = true;
}

std::optional<std::size_t> Search::Found(const History& answers) const
{
    if (m_match < answers.Size())
        return m_match;
    return std::nullopt;
}

std::wstring Search::Prompt() const
{
    std::wstring prompt = m_failed ? L"(failed reverse-i-search)`" : L"(reverse-i-search)`";
    prompt += m_pattern;
    prompt += L"': ";
    return prompt;
}

// ---- Keys --------------------------------------------------------------------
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
        case kDelete: case Control('H'): return {Does::Cuts, CutKey::WordBack};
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
    m_cuts.EndRow();
    m_history.StartLine();
    m_search = Search{};
    m_controlX = false;
    m_mark = 0;
    m_count = 0;
    m_counting = false;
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
        // The line is the one the search showed last, and the key acts on it.
        m_shown = m_search.Shown();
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
