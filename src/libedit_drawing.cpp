// What libedit draws into (libedit_drawing.h).

#include "libedit_drawing.h"

#include <cstdlib>

#include "libedit_calls.h"

namespace platform {

Drawing::Drawing() : m_file(LibeditCalls().open_memstream(&m_buffer, &m_size)) {}

Drawing::~Drawing()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    std::free(m_buffer);   // open_memstream's, made with malloc
}

bool Drawing::ShowOn(EditedTerminal& terminal)
{
    if (LibeditCalls().fflush(m_file) != 0)
        return false;
    if (m_size > 0)
        terminal.Draw({m_buffer, m_size});
    std::rewind(m_file);   // the next flush gives what was drawn after this
    return true;
}

}  // namespace platform
