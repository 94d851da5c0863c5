// The line editor on POSIX systems: libedit, in its emacs mode, fed whole
// keys by the program's key reader (terminal_keys.h), which reads the
// terminal a byte at a time while libedit has it out of canonical mode.
// libedit draws the line as it is edited and gives it back whole, however
// long, when Enter is pressed; between lines the terminal is back in
// canonical mode. What the program's own keys do (undo, cut and paste, and
// the answers of this run, none kept after it, for Up, Down and Ctrl-R) is
// decided by plain code, line_edits.h, and applied to libedit's line.
//
// The editor works in UTF-8 whatever the terminal's own characters are:
// the terminal's bytes reach the key reader, and what libedit draws reaches
// the terminal, through the EditedTerminal it is given (line_editor.h),
// which converts them where the terminal is CP949. The prompt and the line
// pass as wide characters: libedit's own conversions of narrow text do not
// survive an allocation that fails, ours throw std::bad_alloc as the rest
// of the program does.
//
// This file sets libedit up, with the program's own functions bound in it,
// and reads a line with it. Its parts: the locale libedit runs in
// (libedit_locale.h) and the memory it draws into (libedit_drawing.h), the
// signals of a line read (libedit_signals.h), the keys on their way to
// libedit (libedit_keys.h), and the line put back in libedit's
// (libedit_line.h).

#include "line_editor.h"
#include "libedit_calls.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "libedit_drawing.h"
#include "libedit_keys.h"
#include "libedit_line.h"
#include "libedit_locale.h"
#include "libedit_signals.h"
#include "line_edits.h"

namespace platform {
namespace {

// Ctrl-D, a function of the program's own bound in libedit: the end of
// input on an empty line, else the character under the cursor deleted.
// libedit's own key writes "^D" after the prompt when it ends the input,
// which the terminal's line editing never showed.
unsigned char EndOrDelete(EditLine* editor, int) noexcept
{
    const Libedit& calls = LibeditCalls();
    const LineInfoW* line = calls.el_wline(editor);
    if (line->lastchar == line->buffer)
        return CC_EOF;
    if (line->cursor == line->lastchar)
        return CC_ERROR;
    calls.el_cursor(editor, 1);
    calls.el_deletestr(editor, 1);
    return CC_REFRESH;
}

// The editor: libedit set up for the program's keys and prompt, a line read
// with it, and the callbacks through which libedit reads keys (HandedKeys),
// asks for the prompt and calls the program's own functions.
class LibeditEditor : public LineEditor
{
public:
    LibeditEditor(EditLine* editor, FILE* errors, std::unique_ptr<Drawing> drawing, EditedTerminal& terminal,
                  std::string characterSet)
        : m_editor(editor),
          m_errors(errors),
          m_drawing(std::move(drawing)),
          m_terminal(terminal),
          m_characterSet(std::move(characterSet)),
          m_keys(editor, *m_drawing, terminal, m_edits)
    {
    }

    // Between lines the terminal is as el_init found it, so el_end has
    // nothing to put back; asked to, it would set the terminal with
    // TCSAFLUSH and throw away what was typed ahead of the program's end,
    // which the shell must still get. Editing turned off first, it leaves
    // the terminal alone.
    ~LibeditEditor() override
    {
        const Libedit& calls = LibeditCalls();
        if (m_history)
            calls.history_wend(m_history);
        calls.el_wset(m_editor, EL_EDITMODE, 0);
        calls.el_end(m_editor);
        std::fclose(m_errors);
    }

    LibeditEditor(const LibeditEditor&) = delete;
    LibeditEditor& operator=(const LibeditEditor&) = delete;

    bool Prepare();
    bool ReadLine(std::string_view prompt, const char*& line, std::size_t& length) override;

private:
    static LibeditEditor* Self(EditLine* editor)
    {
        LibeditEditor* self = nullptr;
        LibeditCalls().el_wget(editor, EL_CLIENTDATA, &self);
        return self;
    }

    bool Bind(const std::wstring& key, const wchar_t* function)
    {
        return LibeditCalls().el_wset(m_editor, EL_BIND, key.c_str(), function, nullptr) == 0;
    }

    // ---- What libedit calls back ----

    static int ReadCharacter(EditLine* editor, wchar_t* into);
    static wchar_t* Prompt(EditLine* editor);

    // A key function of the program's own, where memory may run out.
    template <unsigned char (LibeditEditor::*function)()>
    static unsigned char Guarded(EditLine* editor, int)
    {
        LibeditEditor* self = Self(editor);
        try {
            return (self->*function)();
        } catch (const std::bad_alloc&) {
            self->m_outOfMemory = true;
            return CC_ERROR;
        }
    }

    // Memory ran out inside libedit's reading of the line, where no
    // exception may pass: libedit is told the terminal cannot be read, so
    // that it puts the terminal back, and ReadLine throws once it has.
    static int OutOfMemory()
    {
        errno = ENOMEM;
        return -1;
    }

    // kShow: the line the program's rules made, in place of libedit's.
    unsigned char ShowLine() { return Replace(m_editor, m_edits.Shown()) ? CC_REFRESH : CC_ERROR; }

    void Remember(const wchar_t* line, std::size_t length);

    EditLine* m_editor;
    FILE* m_errors;                  // /dev/null, where libedit's complaints go
    std::unique_ptr<Drawing> m_drawing;   // where libedit draws
    EditedTerminal& m_terminal;      // what it reads and draws
    std::string m_characterSet;      // the UTF-8 LC_CTYPE libedit runs in
    HistoryW* m_history = nullptr;
    std::wstring m_prompt;           // NUL-terminated, as libedit wants it
    std::wstring m_searchPrompt;
    std::string m_line;              // the last line, UTF-8
    line_edits::LineEdits m_edits;   // undo, cut and paste, the answers, Ctrl-R
    HandedKeys m_keys;               // what libedit reads
    bool m_outOfMemory = false;      // while libedit read the line: ReadLine throws
};

// ---- Setting libedit up --------------------------------------------------------

// Emacs keys read by the program's key reader, with the program's own
// functions bound where libedit's fall short; the prompt; and the answers
// of this run. False if libedit refuses any of it.
bool LibeditEditor::Prepare()
{
    const Libedit& calls = LibeditCalls();
    if (calls.el_wset(m_editor, EL_EDITOR, L"emacs") != 0 || calls.el_wset(m_editor, EL_SIGNAL, 0) != 0
        || calls.el_wset(m_editor, EL_CLIENTDATA, this) != 0
        || calls.el_wset(m_editor, EL_GETCFN, &ReadCharacter) != 0
        || calls.el_wset(m_editor, EL_PROMPT, &Prompt) != 0)
        return false;
    const struct
    {
        const wchar_t* name;
        const wchar_t* help;
        unsigned char (*function)(EditLine*, int);
    } own[] = {
        {L"employees-end-or-delete", L"End of input on an empty line, else delete the character under the cursor",
         &EndOrDelete},
        {L"employees-show", L"Show the line as a key of the program's own made it", &Guarded<&LibeditEditor::ShowLine>},
    };
    for (const auto& function : own) {
        if (calls.el_wset(m_editor, EL_ADDFN, function.name, function.help, function.function) != 0)
            return false;
    }
    for (const Bound& bound : kBound) {
        if (!Bind(std::wstring(1, bound.code), bound.function))
            return false;
    }
    // Keys unlike libedit's own, that libedit is handed. Ctrl-D as the
    // terminal has it (see EndOrDelete). Tab would complete file names, of
    // which an answer has none: it is typed, as on the terminal, where it
    // separates two answers. Ctrl-V would type the next key's code, and
    // Alt-x would ask for one of libedit's own commands: neither does
    // anything. (The keys of the program's own, Ctrl-W, Ctrl-Y, Up and the
    // rest, never reach libedit: line_edits.cpp.)
    const std::pair<std::wstring, const wchar_t*> keys[] = {
        {std::wstring(1, kShow), L"employees-show"},
        {L"^D", L"employees-end-or-delete"},
        {L"^I", L"ed-insert"},
        {L"^V", L"ed-ignore"},
        {L"\\ex", L"ed-ignore"},
        {L"\\eX", L"ed-ignore"},
    };
    for (const auto& [key, function] : keys) {
        if (!Bind(key, function))
            return false;
    }
    // libedit keeps the answers too, for its own keys that search them by
    // how they start (Alt-P, Alt-N).
    m_history = calls.history_winit();
    HistEventW event;
    return m_history != nullptr
        && calls.history_w(m_history, &event, H_SETSIZE, static_cast<int>(line_edits::History::kAnswers)) == 0
        && calls.el_wset(m_editor, EL_HIST, calls.history_w, m_history) == 0;
}

// Whether libedit can redraw a line on a terminal of the user's type (TERM):
// one that cannot move the cursor up (a "dumb" one, or one whose type the
// system does not know and libedit takes for dumb) could not show a line
// longer than the screen is wide, nor a line called back over a longer one.
// Asked of an editor on `nowhere`, not a terminal: one on the terminal would
// change its settings at once, and its el_end would throw away what has
// been typed ahead, which the terminal's own line editing must still get.
bool CanRedraw(FILE* nowhere)
{
    const Libedit& calls = LibeditCalls();
    const int descriptor = fileno(nowhere);
    EditLine* probe = calls.el_init_fd("employees", nowhere, nowhere, nowhere, descriptor, descriptor, descriptor);
    if (probe == nullptr)
        return false;
    const char* up = nullptr;
    const bool canMoveUp = calls.el_get(probe, EL_GETTC, "up", &up, nullptr) == 0 && up != nullptr && *up != '\0';
    calls.el_end(probe);
    return canMoveUp;
}

// ---- Reading a line --------------------------------------------------------

bool LibeditEditor::ReadLine(std::string_view prompt, const char*& line, std::size_t& length)
{
    const Utf8CharacterSet characterSet(m_characterSet);
    m_prompt = Widened(prompt);
    m_edits.StartLine();
    const libedit_signals::WhileReading handled;
    int count = 0;
    const wchar_t* wide = nullptr;
    do {
        wide = LibeditCalls().el_wgets(m_editor, &count);
    } while (wide == nullptr && count < 0 && errno == EINTR && !m_outOfMemory);
    const int failure = errno;   // of el_wgets, if it failed: drawing must not change it
    if (!m_drawing->ShowOn(m_terminal))   // the line's end, and what came before it
        m_outOfMemory = true;
    errno = failure;
    if (m_outOfMemory) {
        m_outOfMemory = false;
        throw std::bad_alloc();
    }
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

// libedit's read of one character: 1, 0 at the end of input, -1 (errno set)
// if the terminal cannot be read.
int LibeditEditor::ReadCharacter(EditLine* editor, wchar_t* into)
{
    LibeditEditor* self = Self(editor);
    *into = L'\0';
    try {
        return self->m_outOfMemory ? OutOfMemory() : self->m_keys.Next(into);
    } catch (const std::bad_alloc&) {
        self->m_outOfMemory = true;
        return OutOfMemory();
    }
}

// libedit asks for the prompt each time it draws the line: the program's
// unfinished line, or while searching what is searched for.
wchar_t* LibeditEditor::Prompt(EditLine* editor)
{
    LibeditEditor* self = Self(editor);
    if (!self->m_edits.Searching())
        return self->m_prompt.data();
    try {
        self->m_searchPrompt = self->m_edits.SearchPrompt();
    } catch (const std::bad_alloc&) {
        self->m_outOfMemory = true;
        return self->m_prompt.data();
    }
    return self->m_searchPrompt.data();
}

// An answer handed over, for Up, Down and Ctrl-R to call back, and for
// libedit's own history as well when the program keeps it.
void LibeditEditor::Remember(const wchar_t* line, std::size_t length)
{
    if (!m_edits.Answered(std::wstring_view(line, length)))
        return;
    const line_edits::History& answers = m_edits.Answers();
    HistEventW event;
    LibeditCalls().history_w(m_history, &event, H_ENTER, answers[answers.Size() - 1].c_str());
}

}  // namespace

std::unique_ptr<LineEditor> OpenLineEditor(EditedTerminal& terminal)
{
    const Libedit& calls = LibeditCalls();
    // Where libedit's complaints go (a terminal type it does not know, say):
    // nowhere, for the program's standard error is not the place for them.
    // All are owned here until the editor owns them, so that memory
    // running out as it is made leaves nothing open.
    const auto close = [](FILE* file) { std::fclose(file); };
    const auto end = [](EditLine* editor) { LibeditCalls().el_end(editor); };
    std::unique_ptr<FILE, decltype(close)> nowhere(std::fopen("/dev/null", "r+"), close);
    if (nowhere == nullptr)
        return nullptr;
    const Utf8CharacterSet characterSet;
    auto drawing = std::make_unique<Drawing>();
    if (characterSet.Name().empty() || drawing->File() == nullptr)
        return nullptr;
    std::unique_ptr<EditLine, decltype(end)> editor(
        CanRedraw(nowhere.get()) ? calls.el_init_fd("employees", stdin, drawing->File(), nowhere.get(), STDIN_FILENO,
                                                    STDOUT_FILENO, fileno(nowhere.get()))
                                 : nullptr,
        end);
    if (editor == nullptr)
        return nullptr;
    auto lines = std::make_unique<LibeditEditor>(editor.get(), nowhere.get(), std::move(drawing), terminal,
                                                 characterSet.Name());
    editor.release();    // the editor's now
    nowhere.release();
    if (!lines->Prepare())
        return nullptr;
    return lines;
}

}  // namespace platform
