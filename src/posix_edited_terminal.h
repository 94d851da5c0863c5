// The terminal as the line editor sees it on POSIX systems
// (EditedTerminal, line_editor.h). The editor works in UTF-8: a UTF-8
// terminal's bytes pass to it and from it as they are; a CP949 terminal's
// characters are converted both ways, so it edits whole characters just
// the same.

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "cp949.h"
#include "line_editor.h"
#include "posix_conversions.h"

namespace platform {

class Utf8EditedTerminal : public EditedTerminal
{
public:
    std::string_view Typed(unsigned char byte) override
    {
        m_typed = static_cast<char>(byte);
        return {&m_typed, 1};
    }

    bool Draw(std::string_view drawn) override;

private:
    char m_typed = 0;
};

// Typed bytes are cut into characters as the program's output is: a lead
// byte waits for its trail byte; one followed by a byte that is no trail
// byte (the ESC of an arrow, say) is half a character and is dropped, and
// that byte is taken afresh. What the editor draws is converted as the
// keyboard converts what it gives.
class Cp949EditedTerminal : public EditedTerminal
{
public:
    Cp949EditedTerminal(Utf8Table& table, const Cp949Writer& toCp949) : m_table(table), m_toCp949(toCp949) {}

    std::string_view Typed(unsigned char byte) override;
    bool Draw(std::string_view drawn) override;

private:
    Utf8Table& m_table;
    const Cp949Writer& m_toCp949;
    cp949::Cutter m_cutter;               // holds a lead byte until its trail byte is typed
    std::string m_typed;                  // what the last byte completed, UTF-8
    std::array<char, 4096> m_drawn;       // drawn, not yet converted: m_waiting bytes of a character not yet whole
    std::size_t m_waiting = 0;
    std::array<char, 4096> m_shown;       // converted
};

}  // namespace platform
