// The answers of this run, one of the editor's rules (line_edits.h): kept
// in memory, oldest first, for Up, Down and Ctrl-R, never an empty one, nor
// one the same as the answer before it. Up and Down go from the answer
// shown; the line being typed, left for an earlier answer, is kept and
// comes back after the newest.

#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "edit_line.h"

namespace line_edits {

class History
{
public:
    static constexpr std::size_t kAnswers = 1000;   // then the oldest is forgotten

    // Keeps `answer` (without its line end); false if it is not kept. Up
    // starts from it once the next line starts (StartLine).
    bool Add(std::wstring_view answer);

    std::size_t Size() const { return m_answers.size(); }
    const std::wstring& operator[](std::size_t at) const { return m_answers[at]; }

    // A new line is being typed: Up starts from the newest answer.
    void StartLine();

    // Up and Down from `line`: the answer before or after the one shown,
    // with the cursor at its end; nothing at either end.
    std::optional<Line> Earlier(LineView line);
    std::optional<Line> Later();

    // A search has shown answer `at`, in place of `typed`: Up and Down go on
    // from there.
    void Found(std::size_t at, const Line& typed);

private:
    std::deque<std::wstring> m_answers;
    std::size_t m_at = 0;   // the answer shown; m_answers.size() for the line being typed
    std::wstring m_typed;   // the line being typed, kept as Up or a search leaves it for an answer
};

}  // namespace line_edits
