// The terminal as the line editor sees it on POSIX systems
// (posix_edited_terminal.h).

#include "posix_edited_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "posix_descriptors.h"

namespace platform {

bool Utf8EditedTerminal::Draw(std::string_view drawn)
{
    return WriteBytes(STDOUT_FILENO, drawn.data(), drawn.size());
}

std::string_view Cp949EditedTerminal::Typed(unsigned char byte)
{
    m_typed.clear();   // a character's UTF-8 fits a string without allocating
    const char typed = static_cast<char>(byte);
    m_cutter.Cut(&typed, 1, [this](const char* character, std::size_t length) {
        if (length == 2)
            m_typed += m_table.Of(character, 2).View();
        else if (static_cast<unsigned char>(*character) < 0x80)
            m_typed += *character;
        return true;   // else a lead byte alone, 0x80 or 0xFF: no character of CP949
    });
    return m_typed;
}

bool Cp949EditedTerminal::Draw(std::string_view drawn)
{
    while (!drawn.empty()) {
        // A character the last piece ended inside comes first. What is
        // drawn never takes more bytes in CP949, so all of it is read but
        // such a character, which waits.
        const std::size_t taken = std::min(drawn.size(), m_drawn.size() - m_waiting);
        std::memcpy(m_drawn.data() + m_waiting, drawn.data(), taken);
        drawn.remove_prefix(taken);
        const std::size_t size = m_waiting + taken;
        const auto [read, written] = m_toCp949(m_drawn.data(), size, m_shown.data(), m_shown.size());
        m_waiting = size - read;
        std::memmove(m_drawn.data(), m_drawn.data() + read, m_waiting);
        // Refused, what was converted is lost, as it would be on a UTF-8
        // terminal: what is drawn next starts after it all the same.
        if (!WriteBytes(STDOUT_FILENO, m_shown.data(), written))
            return false;
    }
    return true;
}

}  // namespace platform
