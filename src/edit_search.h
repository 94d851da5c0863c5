// Ctrl-R's search through the answers of this run (edit_history.h), one of
// the editor's rules (line_edits.h). As in a shell: each character typed
// narrows the search to the newest earlier answer that holds what is typed
// so far, Ctrl-R goes on to older ones, Backspace takes the last of those
// steps back and Ctrl-G gives up. Any other key ends the search on the
// answer found, and then does what it does. The prompt shows what is
// searched for.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "edit_history.h"
#include "edit_line.h"
#include "terminal_keys.h"

namespace line_edits {

class Search
{
public:
    // Starts on `line`, over `answers`.
    void Start(LineView line, const History& answers);

    // What a key does while searching.
    enum class Outcome : unsigned char {
        Shows,    // the line shown changes: Shown()
        Nothing,  // nothing to take back
        GaveUp,   // Ctrl-G: the line before the search is back, in Shown()
        Ended,    // any other key: the search ends, and the key acts
    };
    Outcome Take(const terminal_keys::Key& key, const History& answers);

    bool Active() const { return m_active; }
    const Line& Shown() const { return m_shown; }
    const Line& Before() const { return m_before; }
    // The answer found, or nothing.
    std::optional<std::size_t> Found(const History& answers) const;

    // "(reverse-i-search)`what': ", failed when no answer has it.
    std::wstring Prompt() const;

private:
    void Find(std::size_t below, const History& answers);

    // One step, for Backspace to go back to: what was searched for then is
    // the start of what is searched for now, and the line shown the answer
    // it names, so a step is a few numbers however long the answers.
    struct Step
    {
        std::size_t pattern;   // its length
        std::size_t match;
        bool failed;
        std::size_t cursor;    // in the line shown
    };

    bool m_active = false;
    std::wstring m_pattern;      // what is searched for
    std::vector<Step> m_steps;   // the search before each character typed and each Ctrl-R
    bool m_failed = false;       // no answer has it
    std::size_t m_match = 0;     // the answer shown; the answers' count for none
    Line m_before;               // the line before the search
    Line m_shown;
};

}  // namespace line_edits
