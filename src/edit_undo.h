// Undo, one of the editor's rules (line_edits.h): the line as it was before
// each change, newest last. A run of characters typed is one change (so a
// paste is undone whole); each other key that changes the line is one; a
// move changes nothing, but it ends a run.

#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "edit_line.h"

namespace line_edits {

class Undo
{
public:
    static constexpr std::size_t kSteps = 100;   // the oldest are forgotten

    // Before a key acts on `line`: `typing` for a character typed, which
    // goes on the run typed before it.
    void Before(LineView line, bool typing);

    // The line before the last change to `now`, which undo puts back and
    // forgets; nothing when there is none.
    std::optional<Line> Back(std::wstring_view now);

    void Clear();

private:
    std::vector<Line> m_steps;
    bool m_typing = false;   // the last key typed a character
};

}  // namespace line_edits
