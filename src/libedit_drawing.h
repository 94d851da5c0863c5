// What libedit runs in and draws into. libedit measures and encodes what it
// draws by the character set of LC_CTYPE, which the program keeps at "C"
// (see platform_posix.cpp): a UTF-8 one is taken for each call into libedit
// and put back after it (Utf8CharacterSet). It draws into memory, not on the
// terminal, so that what it drew can be handed to the terminal as the
// terminal shows characters, converted on a CP949 one (Drawing).

#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "line_editor.h"

namespace platform {

// LC_CTYPE set to a UTF-8 locale for as long as this lives: `name`, or the
// user's own where it is UTF-8, else the first of a few that systems have
// (a terminal whose locale nobody set, or a CP949 one). None may be found.
class Utf8CharacterSet
{
public:
    explicit Utf8CharacterSet(const std::string& name = {});
    ~Utf8CharacterSet();
    Utf8CharacterSet(const Utf8CharacterSet&) = delete;
    Utf8CharacterSet& operator=(const Utf8CharacterSet&) = delete;

    // The locale taken, as setlocale names it; empty for none.
    const std::string& Name() const { return m_name; }

private:
    bool Take(const char* candidate);

    std::string m_before = "C";
    std::string m_name;
};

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
