// What libedit draws into: memory, not the terminal, so that what it drew
// can be handed to the terminal as the terminal shows characters, converted
// on a CP949 one.

#pragma once

#include <cstddef>
#include <cstdio>

#include "line_editor.h"

namespace platform {

// What libedit draws, kept in memory (open_memstream) until it is handed to
// the terminal.
class Drawing
{
public:
    Drawing();
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Where libedit draws; null if it could not be made.
    FILE* File() const { return m_file; }

    // Hands what was drawn since the last time to `terminal`. False, with
    // errno set, only if memory ran out for it; a terminal that refuses is
    // no failure here, as it was none for libedit drawing on it itself: the
    // program's next write reports it.
    bool ShowOn(EditedTerminal& terminal);

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    FILE* m_file;
};

}  // namespace platform
