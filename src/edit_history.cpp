// The answers of this run, and Up and Down through them (edit_history.h).

#include "edit_history.h"

namespace line_edits {

bool History::Add(std::wstring_view answer)
{
    // Only the newest answer is compared, so a, b, a are all kept.
    if (answer.empty() || (!m_answers.empty() && m_answers.back() == answer))
        return false;
    // Dropping the oldest moves every index down by one, so m_at must be set again by StartLine
    // before Up or Down.
    if (m_answers.size() == kAnswers)
        m_answers.pop_front();
    m_answers.emplace_back(answer);
    return true;
}

void History::StartLine()
{
    m_at = m_answers.size();
}

std::optional<Line> History::Earlier(LineView line)
{
    if (m_at == 0)
        return std::nullopt;
    // Saved only on leaving the typed line; a second Up would otherwise overwrite it with the
    // answer shown.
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

}  // namespace line_edits
