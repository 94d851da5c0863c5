// A terminal's screens and keyboard on POSIX systems (posix_terminal.h).

#include "posix_terminal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "posix_descriptors.h"

namespace platform {
namespace {

// A single byte a CP949 terminal may be given as it is.
bool IsCharacterToShow(unsigned char byte)
{
    return byte < 0x80 && !cp949::IsControlByte(byte);
}

}  // namespace

// ---- Screen ----------------------------------------------------------------

Screen::~Screen()
{
    m_cutter.Finish([this](const char* character, std::size_t length) { return Show(character, length); });
    m_holdsLastLine = false;
    Drain();
}

bool Screen::Write(const char* bytes, std::size_t size)
{
    return m_cutter.Cut(bytes, size,
                        [this](const char* character, std::size_t length) { return Show(character, length); })
        && Drain();
}

std::string_view Screen::UnfinishedLine()
{
    if (m_showsUtf8)
        return {m_shown.data(), m_used};
    m_prompt.clear();
    cp949::Cutter cutter;
    const auto convert = [this](const char* character, std::size_t length) {
        m_prompt += m_table->Of(character, length).View();
        return true;
    };
    cutter.Cut(m_shown.data(), m_used, convert);
    cutter.Finish(convert);
    return m_prompt;
}

bool Screen::Show(const char* character, std::size_t length)
{
    if (m_shown.size() - m_used < sizeof(Utf8Table::Utf8::bytes) && !Drain())
        return false;
    if (m_showsUtf8) {
        const Utf8Table::Utf8& utf8 = m_table->Of(character, length);
        std::memcpy(m_shown.data() + m_used, utf8.bytes, utf8.length);
        m_used += utf8.length;
    } else if (length == 1 && !IsCharacterToShow(static_cast<unsigned char>(*character))) {
        m_shown[m_used++] = '?';
    } else {
        std::memcpy(m_shown.data() + m_used, character, length);
        m_used += length;
    }
    return true;
}

// Writes what was converted: all of it, or, while the last line is held
// back, up to the last line end. A line that fills the whole buffer is
// no prompt, and is written as it is.
bool Screen::Drain()
{
    std::size_t length = m_used;
    if (m_holdsLastLine) {
        const auto end = std::make_reverse_iterator(m_shown.begin() + m_used);
        const auto lineEnd = std::find(end, m_shown.rend(), '\n');
        const std::size_t held = static_cast<std::size_t>(lineEnd - end);
        if (held < m_shown.size() - sizeof(Utf8Table::Utf8::bytes))
            length -= held;
    }
    const bool written = WriteBytes(m_descriptor, m_shown.data(), length);
    std::memmove(m_shown.data(), m_shown.data() + length, m_used - length);
    m_used -= length;
    return written;
}

// ---- Keyboard --------------------------------------------------------------

bool Keyboard::Read(char* into, std::size_t size, std::size_t& count)
{
    count = 0;
    while (count == 0 && !m_ended) {
        if (!m_converts) {
            if (!ReadTyped(into, size, count))
                return false;
            m_ended = count == 0;
            return true;
        }
        // Room for the waiting bytes and the next read, no more than
        // fits `into` once converted.
        const std::size_t room = std::min(m_typed.size(), size) - m_waiting;
        std::size_t got = 0;
        if (!ReadTyped(m_typed.data() + m_waiting, room, got))
            return false;
        if (got == 0) {
            // The end of input. Bytes of a character never finished are
            // one '?'; after them the input has ended, and the terminal
            // is not read again.
            m_ended = true;
            if (m_waiting > 0) {
                into[0] = '?';
                count = 1;
            }
            return true;
        }
        const auto [read, written] = (*m_toCp949)(m_typed.data(), m_waiting + got, into, size);
        std::memmove(m_typed.data(), m_typed.data() + read, m_waiting + got - read);
        m_waiting = m_waiting + got - read;
        count = written;
    }
    return true;
}

// Up to `size` bytes as typed: from the terminal, or what is left of the
// line the editor gave, the next line once that is used up.
bool Keyboard::ReadTyped(char* into, std::size_t size, std::size_t& got)
{
    if (m_editor == nullptr) {
        // The terminal edits the line, and a key it has no use for
        // (an arrow, Home) is in the line as its escape sequence: no
        // byte of it is kept. A line of nothing else is read again.
        do {
            if (!ReadBytes(into, size, got))
                return false;
            if (got == 0)
                return true;
            got = m_sequences.Strip(into, got);
        } while (got == 0);
        return true;
    }
    if (m_lineLeft == 0) {
        const bool read = m_editor->ReadLine(m_screen->UnfinishedLine(), m_line, m_lineLeft);
        m_screen->UnfinishedLineShown();
        if (!read)
            return false;
    }
    got = std::min(size, m_lineLeft);
    if (got > 0)   // at the end of input there is no line at all
        std::memcpy(into, m_line, got);
    m_line += got;
    m_lineLeft -= got;
    return true;
}

}  // namespace platform
