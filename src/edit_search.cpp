// Ctrl-R's search through the answers of this run (edit_search.h).

#include "edit_search.h"

namespace line_edits {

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
    if (plain && (character == kBackspace || character == Control('H'))) {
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

}  // namespace line_edits
