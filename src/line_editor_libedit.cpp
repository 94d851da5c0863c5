// The line editor on POSIX systems: libedit, in its emacs mode. It reads
// the terminal itself, a character at a time with the terminal out of
// canonical mode, draws the line as it is edited and gives it back whole,
// however long, when Enter is pressed; between lines the terminal is back in
// canonical mode. Lines typed in this run can be called back (Up, Down);
// none is kept after it.
//
// libedit decodes what is typed, and measures what it draws, by the
// character set of LC_CTYPE. The program keeps LC_CTYPE at "C" (see
// src/platform_posix.cpp), so the user's own is taken for each call into
// libedit and put back after it; nothing else of the locale changes.

#include "line_editor.h"
#include "line_editor_libedit.h"

#include <locale.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

Libedit calls = RealLibedit();   // libedit, or a test's stand-in for it

// LC_CTYPE as the user's environment sets it, for as long as this lives.
class UserCharacterSet
{
public:
    UserCharacterSet()
    {
        if (const char* current = setlocale(LC_CTYPE, nullptr))
            m_before = current;
        setlocale(LC_CTYPE, "");
    }
    ~UserCharacterSet() { setlocale(LC_CTYPE, m_before.c_str()); }
    UserCharacterSet(const UserCharacterSet&) = delete;
    UserCharacterSet& operator=(const UserCharacterSet&) = delete;

private:
    std::string m_before = "C";
};

// Lines typed earlier are kept for Up and Down, up to this many.
constexpr int kHistoryLines = 100;

class LibeditEditor : public LineEditor
{
public:
    LibeditEditor(EditLine* editor, FILE* errors) : m_editor(editor), m_errors(errors) {}

    // Puts the terminal back as el_init found it, should a signal have
    // left it otherwise.
    ~LibeditEditor() override
    {
        if (m_history)
            calls.history_end(m_history);
        calls.el_end(m_editor);
        std::fclose(m_errors);
    }

    LibeditEditor(const LibeditEditor&) = delete;
    LibeditEditor& operator=(const LibeditEditor&) = delete;

    // Emacs keys, the prompt, the terminal put back on a signal (Ctrl-C,
    // kill, Ctrl-Z) and raw mode taken up again after `fg`, and the lines
    // of this run for Up and Down. False if libedit refuses any of it.
    bool Prepare()
    {
        if (calls.el_set(m_editor, EL_EDITOR, "emacs") != 0 || calls.el_set(m_editor, EL_SIGNAL, 1) != 0)
            return false;
        if (calls.el_set(m_editor, EL_CLIENTDATA, this) != 0 || calls.el_set(m_editor, EL_PROMPT, &Prompt) != 0)
            return false;
        m_history = calls.history_init();
        HistEvent event;
        return m_history != nullptr && calls.history(m_history, &event, H_SETSIZE, kHistoryLines) == 0
            && calls.el_set(m_editor, EL_HIST, calls.history, m_history) == 0;
    }

    bool ReadLine(std::string_view prompt, const char*& line, std::size_t& length) override
    {
        m_prompt.assign(prompt);
        const UserCharacterSet characterSet;
        int count = 0;
        do {
            line = calls.el_gets(m_editor, &count);
        } while (line == nullptr && count < 0 && errno == EINTR);
        if (line == nullptr) {
            length = 0;
            return count == 0;
        }
        length = static_cast<std::size_t>(count);
        Remember(line, length);
        return true;
    }

private:
    // libedit asks for the prompt each time it draws the line.
    static char* Prompt(EditLine* editor)
    {
        LibeditEditor* self = nullptr;
        calls.el_get(editor, EL_CLIENTDATA, &self);
        return self->m_prompt.data();
    }

    // A line with something in it, without its '\n', for Up to call back.
    void Remember(const char* line, std::size_t length)
    {
        if (length > 0 && line[length - 1] == '\n')
            --length;
        if (length == 0)
            return;
        const std::string entry(line, length);
        HistEvent event;
        calls.history(m_history, &event, H_ENTER, entry.c_str());
    }

    EditLine* m_editor;
    FILE* m_errors;                  // where libedit's complaints go: nowhere
    History* m_history = nullptr;
    std::string m_prompt;            // NUL-terminated, as libedit wants it
};

// Whether libedit can redraw a line on this terminal: one that cannot move
// the cursor up (a "dumb" one, or one whose type the system does not know
// and libedit takes for dumb) could not show a line longer than the screen
// is wide, nor a line called back over a longer one.
bool CanRedraw(EditLine* editor)
{
    const char* up = nullptr;
    return calls.el_get(editor, EL_GETTC, "up", &up, nullptr) == 0 && up != nullptr && *up != '\0';
}

}  // namespace

Libedit RealLibedit()
{
    return Libedit{::el_init, ::el_end, ::el_set, ::el_get, ::el_gets, ::history_init, ::history_end, ::history};
}

void UseLibedit(const Libedit& libedit)
{
    calls = libedit;
}

std::unique_ptr<LineEditor> OpenLineEditor()
{
    // libedit tells of a terminal type it does not know on its error
    // stream; the program's standard error is not the place for that.
    FILE* errors = std::fopen("/dev/null", "w");
    if (errors == nullptr)
        return nullptr;
    const UserCharacterSet characterSet;
    EditLine* editor = calls.el_init("employees", stdin, stdout, errors);
    if (editor == nullptr) {
        std::fclose(errors);
        return nullptr;
    }
    auto lines = std::make_unique<LibeditEditor>(editor, errors);
    if (!CanRedraw(editor) || !lines->Prepare())
        return nullptr;
    return lines;
}

}  // namespace platform
