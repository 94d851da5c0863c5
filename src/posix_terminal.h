// A terminal's screens and keyboard on POSIX systems: standard output and
// standard error on a terminal that shows UTF-8 or CP949 (Screen), and
// standard input on any terminal (Keyboard), with the line editor between
// the two where there is one. Which stream gets which is decided in
// platform_posix.cpp.

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "cp949.h"
#include "line_editor.h"
#include "posix_conversions.h"
#include "terminal_keys.h"

namespace platform {

// Standard output or standard error on a terminal that shows UTF-8 or
// CP949. The program's blocks end wherever its buffer is full, so they are
// cut into characters with the lead byte that ends one held for the next
// (cp949.h); each is shown as its UTF-8 (`table`), or as it is on a CP949
// terminal (no table, or one only for the editor's prompt). A control byte
// shows as '?' on either, and so does a byte that is no character (a lead
// byte alone, 0x80, 0xFF), which a CP949 terminal would pair with the next.
//
// Where a line editor reads the keyboard, the screen holds back what follows
// the last line end it was given: the editor draws it as its prompt, for it
// must know what stands before the cursor to redraw the line being typed.
class Screen
{
public:
    Screen(int descriptor, Utf8Table* table, bool showsUtf8)
        : m_descriptor(descriptor), m_table(table), m_showsUtf8(showsUtf8)
    {
    }

    // A lead byte still waiting at exit had no trail byte: it shows as '?'.
    // A line held back for an editor that never came to draw it is shown
    // now. No one is left to hear of a failure.
    ~Screen();

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // False, with errno set, if the terminal refuses.
    bool Write(const char* bytes, std::size_t size);

    // From now on the unfinished last line is held back for the editor.
    void HoldLastLine() { m_holdsLastLine = true; }

    // The unfinished last line, UTF-8, held back since the last Write:
    // converted by the table on a CP949 terminal.
    std::string_view UnfinishedLine();

    // The editor has drawn the unfinished line: the terminal shows it.
    void UnfinishedLineShown() { m_used = 0; }

private:
    bool Show(const char* character, std::size_t length);
    bool Drain();

    int m_descriptor;
    Utf8Table* m_table;                    // for UTF-8, or a CP949 terminal's prompt; may be null on CP949
    bool m_showsUtf8;                      // else CP949, the program's bytes
    cp949::Cutter m_cutter;
    std::array<char, 64 * 1024> m_shown;   // converted, not yet written; or held back for the editor
    std::size_t m_used = 0;
    bool m_holdsLastLine = false;          // an editor draws the unfinished last line
    std::string m_prompt;                  // the unfinished line of a CP949 screen, as UTF-8
};

// Standard input on a terminal. Lines come from the line editor where there
// is one, handed over in as many pieces as the caller's buffer needs;
// otherwise line editing and Ctrl-D stay the terminal's, and the escape
// sequences of keys it cannot edit with are taken out. What the editor
// gives, and what a UTF-8 terminal sends, is UTF-8, and is converted to
// CP949 (Cp949Writer); a CP949 terminal's own bytes pass as they are, and
// so do those of a terminal whose characters the program cannot speak for.
// A character that a read ends inside (a terminal in non-canonical mode
// delivers bytes as they come) waits for the rest of it.
class Keyboard
{
public:
    // `toCp949` is null where the terminal's bytes pass as they are and no
    // editor can be had.
    explicit Keyboard(const Cp949Writer* toCp949, bool typesUtf8)
        : m_toCp949(toCp949), m_converts(typesUtf8 && toCp949 != nullptr)
    {
    }

    // From now on lines are read through `editor`, after what `screen`
    // holds back as its prompt.
    void EditWith(LineEditor& editor, Screen& screen)
    {
        m_editor = &editor;
        m_screen = &screen;
        m_converts = m_toCp949 != nullptr;
    }

    // False, with errno set, if the terminal cannot be read.
    bool Read(char* into, std::size_t size, std::size_t& count);

private:
    bool ReadTyped(char* into, std::size_t size, std::size_t& got);

    const Cp949Writer* m_toCp949;
    bool m_converts;                  // what is read is UTF-8, and converted
    std::array<char, 4096> m_typed;   // read, not yet converted: m_waiting bytes of a character not yet whole
    std::size_t m_waiting = 0;
    bool m_ended = false;
    LineEditor* m_editor = nullptr;   // none: the terminal edits lines itself
    terminal_keys::SequenceFilter m_sequences;   // for what the terminal's own editing gives
    Screen* m_screen = nullptr;       // standard output, whose unfinished line is the prompt
    const char* m_line = nullptr;     // what the editor gave, not yet handed on: m_lineLeft bytes
    std::size_t m_lineLeft = 0;
};

}  // namespace platform
