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
// libedit and put back after it; nothing else of the locale changes. The
// prompt and the line pass as wide characters: libedit's own conversions
// of narrow text do not survive an allocation that fails, ours throw
// std::bad_alloc as the rest of the program does.

#include "line_editor.h"
#include "line_editor_libedit.h"

#include <locale.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <memory>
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

// While a line is read, SIGTTOU is ignored. libedit puts the terminal back
// in raw mode whenever the program is continued (SIGCONT); after Ctrl-Z and
// `kill %1` the shell sends SIGTERM and SIGCONT to the job in the
// background, where changing the terminal's settings would stop it again
// (SIGTTOU) before it could act on the SIGTERM: the job would never end.
// With SIGTTOU ignored the change goes through, libedit's SIGTERM handler
// puts the terminal back as it was, and the program ends.
class BackgroundTerminalChanges
{
public:
    BackgroundTerminalChanges()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTTOU, &ignore, &m_before);
    }
    ~BackgroundTerminalChanges() { sigaction(SIGTTOU, &m_before, nullptr); }
    BackgroundTerminalChanges(const BackgroundTerminalChanges&) = delete;
    BackgroundTerminalChanges& operator=(const BackgroundTerminalChanges&) = delete;

private:
    struct sigaction m_before = {};
};

// A signal that ends the program while a line is read (Ctrl-C, kill,
// a hang-up) finds the terminal out of canonical mode. libedit's own
// handlers put it back, but then send the signal on to the whole process
// group, so that a script that started the program would end with it. These
// put back the settings the terminal had before the line and end this
// process alone, by the same signal. libedit installs its handlers at
// every line; these take their place when it draws the prompt (see Prompt).
namespace ending {

termios before;                    // the terminal before the line being read
volatile sig_atomic_t known = 0;   // `before` holds them

extern "C" void PutTerminalBackAndEnd(int signal)
{
    if (known)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
    raise(signal);   // the default action is back (SA_RESETHAND): it ends the program
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void TakeOver()
{
    struct sigaction action = {};
    action.sa_handler = PutTerminalBackAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

}  // namespace ending

// ---- UTF-8 and wide characters -----------------------------------------------

// The prompt, UTF-8, as wide characters (LC_CTYPE is the user's UTF-8 one
// while libedit runs). A byte that is no UTF-8 shows as '?'.
std::wstring Widened(std::string_view text)
{
    std::wstring wide;
    std::mbstate_t state{};
    while (!text.empty()) {
        wchar_t character = L'?';
        std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            character = L'?';
            length = 1;
            state = std::mbstate_t{};
        } else if (length == 0) {
            length = 1;   // a NUL byte, kept as one
        }
        wide.push_back(character);
        text.remove_prefix(length);
    }
    return wide;
}

// Appends the UTF-8 of `character` (a code point, as glibc's and the BSDs'
// wchar_t hold) to `text`. One beyond Unicode gets a byte that is no UTF-8,
// which the keyboard's conversion turns into '?'.
void AppendUtf8(std::string& text, wchar_t character)
{
    const auto code = static_cast<unsigned long>(character);
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back('\xFF');
    }
}

// ---- The editor ----------------------------------------------------------------

// Lines typed earlier are kept for Up and Down, up to this many.
constexpr int kHistoryLines = 100;

class LibeditEditor : public LineEditor
{
public:
    LibeditEditor(EditLine* editor, FILE* errors) : m_editor(editor), m_errors(errors) {}

    // Between lines the terminal is as el_init found it, so el_end has
    // nothing to put back; asked to, it would set the terminal with
    // TCSAFLUSH and throw away what was typed ahead of the program's end,
    // which the shell must still get. Editing turned off first, it leaves
    // the terminal alone.
    ~LibeditEditor() override
    {
        if (m_history)
            calls.history_wend(m_history);
        calls.el_wset(m_editor, EL_EDITMODE, 0);
        calls.el_end(m_editor);
        std::fclose(m_errors);
    }

    LibeditEditor(const LibeditEditor&) = delete;
    LibeditEditor& operator=(const LibeditEditor&) = delete;

    // Emacs keys with Ctrl-D as the terminal has it and Tab typed, the
    // prompt, the terminal put back on Ctrl-Z and raw mode taken up again
    // after `fg` (libedit's handlers; those for the signals that end the
    // program give way to the program's own, see Prompt), and the lines of
    // this run for Up and Down. False if libedit refuses any of it.
    bool Prepare()
    {
        if (calls.el_wset(m_editor, EL_EDITOR, L"emacs") != 0 || calls.el_wset(m_editor, EL_SIGNAL, 1) != 0)
            return false;
        if (calls.el_wset(m_editor, EL_ADDFN, L"employees-end-or-delete",
                          L"End of input on an empty line, else delete the character under the cursor",
                          &EndOrDelete) != 0
            || calls.el_wset(m_editor, EL_BIND, L"^D", L"employees-end-or-delete", nullptr) != 0)
            return false;
        // Tab would complete file names, of which an answer has none: it is
        // typed, as on the terminal, where it separates two answers.
        if (calls.el_wset(m_editor, EL_BIND, L"^I", L"ed-insert", nullptr) != 0)
            return false;
        if (calls.el_wset(m_editor, EL_CLIENTDATA, this) != 0 || calls.el_wset(m_editor, EL_PROMPT, &Prompt) != 0)
            return false;
        m_history = calls.history_winit();
        HistEventW event;
        return m_history != nullptr && calls.history_w(m_history, &event, H_SETSIZE, kHistoryLines) == 0
            && calls.el_wset(m_editor, EL_HIST, calls.history_w, m_history) == 0;
    }

    bool ReadLine(std::string_view prompt, const char*& line, std::size_t& length) override
    {
        const UserCharacterSet characterSet;
        m_prompt = Widened(prompt);
        const BackgroundTerminalChanges inTheBackground;
        ending::known = 0;
        ending::known = tcgetattr(STDIN_FILENO, &ending::before) == 0;
        int count = 0;
        const wchar_t* wide = nullptr;
        do {
            wide = calls.el_wgets(m_editor, &count);
        } while (wide == nullptr && count < 0 && errno == EINTR);
        if (wide == nullptr) {
            length = 0;
            return count == 0;
        }
        Remember(wide, static_cast<std::size_t>(count));
        m_line.clear();
        for (int at = 0; at < count; ++at)
            AppendUtf8(m_line, wide[at]);
        line = m_line.data();
        length = m_line.size();
        return true;
    }

private:
    // Ctrl-D. libedit's own key writes "^D" after the prompt when it ends
    // the input, which the terminal's line editing never showed; elsewhere
    // it deletes the character under the cursor, and so does this.
    static unsigned char EndOrDelete(EditLine* editor, int)
    {
        const LineInfoW* line = calls.el_wline(editor);
        if (line->lastchar == line->buffer)
            return CC_EOF;
        if (line->cursor == line->lastchar)
            return CC_ERROR;
        calls.el_cursor(editor, 1);
        calls.el_deletestr(editor, 1);
        return CC_REFRESH;
    }

    // libedit asks for the prompt each time it draws the line: first once
    // it has put its signal handlers in place for the line, and again after
    // `fg`, when it has put them back. The program's own handlers for the
    // signals that end it take their place.
    static wchar_t* Prompt(EditLine* editor)
    {
        ending::TakeOver();
        LibeditEditor* self = nullptr;
        calls.el_wget(editor, EL_CLIENTDATA, &self);
        return self->m_prompt.data();
    }

    // A line with something in it, without its '\n', for Up to call back.
    void Remember(const wchar_t* line, std::size_t length)
    {
        if (length > 0 && line[length - 1] == L'\n')
            --length;
        if (length == 0)
            return;
        const std::wstring entry(line, length);
        HistEventW event;
        calls.history_w(m_history, &event, H_ENTER, entry.c_str());
    }

    EditLine* m_editor;
    FILE* m_errors;                  // /dev/null, where libedit's complaints go
    HistoryW* m_history = nullptr;
    std::wstring m_prompt;           // NUL-terminated, as libedit wants it
    std::string m_line;              // the last line, UTF-8
};

// Whether libedit can redraw a line on a terminal of the user's type (TERM):
// one that cannot move the cursor up (a "dumb" one, or one whose type the
// system does not know and libedit takes for dumb) could not show a line
// longer than the screen is wide, nor a line called back over a longer one.
// Asked of an editor on `nowhere`, not a terminal: one on the terminal would
// change its settings at once, and its el_end would throw away what has
// been typed ahead, which the terminal's own line editing must still get.
bool CanRedraw(FILE* nowhere)
{
    EditLine* probe = calls.el_init("employees", nowhere, nowhere, nowhere);
    if (probe == nullptr)
        return false;
    const char* up = nullptr;
    const bool canMoveUp = calls.el_get(probe, EL_GETTC, "up", &up, nullptr) == 0 && up != nullptr && *up != '\0';
    calls.el_end(probe);
    return canMoveUp;
}

}  // namespace

Libedit RealLibedit()
{
    return Libedit{::el_init,   ::el_end,    ::el_wset,      ::el_wget,      ::el_get,   ::el_wgets,
                   ::el_wline,  ::el_cursor, ::el_deletestr, ::history_winit, ::history_wend, ::history_w};
}

void UseLibedit(const Libedit& libedit)
{
    calls = libedit;
}

std::unique_ptr<LineEditor> OpenLineEditor()
{
    // Where libedit's complaints go (a terminal type it does not know, say):
    // nowhere, for the program's standard error is not the place for them.
    // Both are owned here until the editor owns them, so that memory
    // running out as it is made leaves nothing open.
    const auto close = [](FILE* file) { std::fclose(file); };
    const auto end = [](EditLine* editor) { calls.el_end(editor); };
    std::unique_ptr<FILE, decltype(close)> nowhere(std::fopen("/dev/null", "r+"), close);
    if (nowhere == nullptr)
        return nullptr;
    const UserCharacterSet characterSet;
    std::unique_ptr<EditLine, decltype(end)> editor(
        CanRedraw(nowhere.get()) ? calls.el_init("employees", stdin, stdout, nowhere.get()) : nullptr, end);
    if (editor == nullptr)
        return nullptr;
    auto lines = std::make_unique<LibeditEditor>(editor.get(), nowhere.get());
    editor.release();    // the editor's now
    nowhere.release();
    if (!lines->Prepare())
        return nullptr;
    return lines;
}

}  // namespace platform
