// The line editor on POSIX systems: libedit, in its emacs mode, fed whole
// keys by the program's key reader (src/terminal_keys.h), which reads the
// terminal a byte at a time while libedit has it out of canonical mode.
// libedit draws the line as it is edited and gives it back whole, however
// long, when Enter is pressed; between lines the terminal is back in
// canonical mode. What the program's own keys do (undo, cut and paste, and
// the answers of this run, none kept after it, for Up, Down and Ctrl-R) is
// decided by plain code, src/line_edits.h: this file hands it the keys and
// applies what it says.
//
// The editor works in UTF-8 whatever the terminal's own characters are:
// the terminal's bytes reach the key reader, and what libedit draws reaches
// the terminal, through the EditedTerminal it is given (line_editor.h),
// which converts them where the terminal is CP949. libedit draws into
// memory for that (open_memstream), and what it drew is handed on each time
// it waits for a key and when the line is done.
//
// libedit measures and encodes what it draws by the character set of
// LC_CTYPE. The program keeps LC_CTYPE at "C" (see src/platform_posix.cpp),
// so a UTF-8 one is taken for each call into libedit and put back after it:
// the user's own where it is UTF-8, another the system has where it is not;
// nothing else of the locale changes. The prompt and the line pass as wide
// characters: libedit's own conversions of narrow text do not survive an
// allocation that fails, ours throw std::bad_alloc as the rest of the
// program does.

#include "line_editor.h"
#include "line_editor_libedit.h"
#include "platform_posix.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "line_edits.h"
#include "terminal_keys.h"

namespace platform {
namespace {

Libedit calls = RealLibedit();   // libedit, or a test's stand-in for it

// LC_CTYPE set to a UTF-8 locale for as long as this lives: `name`, or the
// user's own where it is UTF-8, else the first of a few that systems have
// (a terminal whose locale nobody set, or a CP949 one). None may be found.
class Utf8CharacterSet
{
public:
    explicit Utf8CharacterSet(const std::string& name = {})
    {
        if (const char* current = calls.setlocale(LC_CTYPE, nullptr))
            m_before = current;
        if (!name.empty()) {
            Take(name.c_str());
            return;
        }
        for (const char* candidate : {"", "C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8"}) {
            if (Take(candidate))
                return;
        }
    }
    ~Utf8CharacterSet() { calls.setlocale(LC_CTYPE, m_before.c_str()); }
    Utf8CharacterSet(const Utf8CharacterSet&) = delete;
    Utf8CharacterSet& operator=(const Utf8CharacterSet&) = delete;

    // The locale taken, as setlocale names it; empty for none.
    const std::string& Name() const { return m_name; }

private:
    bool Take(const char* candidate)
    {
        const char* taken = calls.setlocale(LC_CTYPE, candidate);
        const char* codeset = taken ? nl_langinfo(CODESET) : nullptr;
        if (codeset == nullptr || (strcasecmp(codeset, "UTF-8") != 0 && strcasecmp(codeset, "UTF8") != 0))
            return false;
        m_name = taken;
        return true;
    }

    std::string m_before = "C";
    std::string m_name;
};

// What libedit draws, kept in memory until it is handed to the terminal.
class Drawing
{
public:
    Drawing() : m_file(calls.open_memstream(&m_buffer, &m_size)) {}
    ~Drawing()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
        std::free(m_buffer);   // open_memstream's, made with malloc
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Where libedit draws; null if it could not be made.
    FILE* File() const { return m_file; }

    // Hands what was drawn since the last time to `terminal`. False, with
    // errno set, only if memory ran out for it; a terminal that refuses is
    // no failure here, as it was none for libedit drawing on it itself: the
    // program's next write reports it.
    bool ShowOn(EditedTerminal& terminal)
    {
        if (calls.fflush(m_file) != 0)
            return false;
        if (m_size > 0)
            terminal.Draw({m_buffer, m_size});
        std::rewind(m_file);   // the next flush gives what was drawn after this
        return true;
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    FILE* m_file;
};

// ---- Signals while a line is read ------------------------------------------------
// libedit's own handling of signals (EL_SIGNAL) is left off: its handlers
// send a signal that ends the program on to the whole process group, so that
// a script that started the program would end with it, and they are put in
// place again only by libedit's own read of the terminal, which the key
// reader below replaces. These do what a shell's line editor does, for this
// process alone: put the terminal back as it was before the line when the
// program ends or stops, take it up again when it is continued in the
// foreground, and have the line redrawn.
namespace signals {

termios before;                        // the terminal before the line being read
termios editing;                       // as libedit set it for the line
volatile sig_atomic_t beforeKnown = 0;
volatile sig_atomic_t editingKnown = 0;
volatile sig_atomic_t continued = 0;   // the line is to be drawn again
volatile sig_atomic_t resized = 0;     // the window changed size

void Handle(int signal, void (*handler)(int), unsigned flags, struct sigaction* was = nullptr)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, was);
}

// Ctrl-C, kill, a hang-up: the program ends by the same signal.
extern "C" void PutTerminalBackAndEnd(int signal)
{
    if (beforeKnown)
        calls.tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
    raise(signal);   // the default action is back (SA_RESETHAND): it ends the program
}

// Ctrl-Z: the terminal as it was, then stopped as by default. Continued,
// the handler below has taken the terminal up again.
extern "C" void PutTerminalBackAndStop(int)
{
    const int saved = errno;
    if (beforeKnown)
        calls.tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
    Handle(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);   // held until unblocked below: the program stops there
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    Handle(SIGTSTP, PutTerminalBackAndStop, 0);
    errno = saved;
}

// Continued (fg): editing again, if the terminal is the program's. In the
// background (bg, or a job continued only to be killed) it is not.
extern "C" void TakeTerminalAgain(int)
{
    const int saved = errno;
    if (editingKnown && calls.tcgetpgrp(STDIN_FILENO) == calls.getpgrp())
        calls.tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    continued = 1;
    errno = saved;
}

extern "C" void NoteResize(int)
{
    resized = 1;
}

// The handlers above, for as long as this lives; then those from before.
// SIGTTOU is ignored: after Ctrl-Z and `kill %1` the shell sends SIGTERM and
// SIGCONT to the job in the background, where putting the terminal back
// would stop it again (SIGTTOU) before it could end.
class WhileReading
{
public:
    WhileReading()
    {
        for (std::size_t at = 0; at < kHandled.size(); ++at)
            Handle(kHandled[at].signal, kHandled[at].handler, kHandled[at].flags, &m_before[at]);
    }
    ~WhileReading()
    {
        for (std::size_t at = 0; at < kHandled.size(); ++at)
            sigaction(kHandled[at].signal, &m_before[at], nullptr);
    }
    WhileReading(const WhileReading&) = delete;
    WhileReading& operator=(const WhileReading&) = delete;

private:
    struct Handled
    {
        int signal;
        void (*handler)(int);
        unsigned flags;   // SA_RESETHAND is an unsigned constant on glibc
    };
    static constexpr std::size_t kCount = 8;
    static inline const std::array<Handled, kCount> kHandled = {{
        {SIGINT, PutTerminalBackAndEnd, SA_RESETHAND},
        {SIGTERM, PutTerminalBackAndEnd, SA_RESETHAND},
        {SIGHUP, PutTerminalBackAndEnd, SA_RESETHAND},
        {SIGQUIT, PutTerminalBackAndEnd, SA_RESETHAND},
        {SIGTSTP, PutTerminalBackAndStop, 0},
        {SIGCONT, TakeTerminalAgain, 0},
        {SIGWINCH, NoteResize, 0},
        {SIGTTOU, SIG_IGN, 0},
    }};
    std::array<struct sigaction, kCount> m_before = {};
};

}  // namespace signals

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

// ---- Keys --------------------------------------------------------------------------
// The key reader (src/terminal_keys.h) takes what the terminal sends, and
// the program's own rules (src/line_edits.h) say what each key does. A key
// that is libedit's is handed to it as one thing: a character its emacs map
// knows (Ctrl-A, Ctrl-T, Backspace, a letter), ESC and a character for Alt
// (its map has Alt-b, Alt-f, Alt-c), or one of the codes below, each bound
// to a function. A key of the program's own is handed as kShow, which puts
// the line the rules made in libedit's, or kBell. The codes are C1 control
// characters, which no one types (typed, they are dropped), and each is a
// single character, so that no key leaves a tail for libedit to type. Their
// places in libedit's map were its Alt-Ctrl keys for terminals that set the
// eighth bit; it has those as ESC and a control character too, which is how
// a terminal sends them.

enum Code : wchar_t {
    kLeft = 0x80,
    kRight,
    kWordLeft,
    kWordRight,
    kHome,
    kEnd,
    kDelete,
    kShow,       // the line as a key of the program's own made it
    kBell,       // a key of the program's own that can do nothing here
    kRedraw,
};

constexpr wchar_t kFirstC1 = 0x80;
constexpr wchar_t kLastC1 = 0x9F;
constexpr wchar_t kEscape = 0x1B;

struct Bound
{
    Code code;
    const wchar_t* function;
};

// libedit's own functions for the codes; kShow is the program's.
constexpr std::array<Bound, 9> kBound = {{
    {kLeft, L"ed-prev-char"},
    {kRight, L"ed-next-char"},
    {kWordLeft, L"ed-prev-word"},
    {kWordRight, L"em-next-word"},
    {kHome, L"ed-move-to-beg"},
    {kEnd, L"ed-move-to-end"},
    {kDelete, L"ed-delete-next-char"},
    {kBell, L"ed-unassigned"},   // rings the bell, as libedit does for a key it has no function for
    {kRedraw, L"ed-redisplay"},
}};

// What libedit is handed for `key`, one of its own: nothing for a key that
// is the program's or does nothing (see src/line_edits.cpp).
std::wstring Handed(const terminal_keys::Key& key)
{
    using terminal_keys::KeyName;
    const bool byWord = (key.modifiers & (terminal_keys::kCtrl | terminal_keys::kAlt | terminal_keys::kMeta)) != 0;
    switch (key.name) {
    case KeyName::Character: {
        const auto character = static_cast<wchar_t>(key.character);
        if (character >= kFirstC1 && character <= kLastC1)
            return {};   // the codes' own characters
        if (key.modifiers & terminal_keys::kAlt)
            return {kEscape, character};   // as libedit's emacs map has Alt
        return {character};
    }
    case KeyName::Left: return {byWord ? kWordLeft : kLeft};
    case KeyName::Right: return {byWord ? kWordRight : kRight};
    case KeyName::Home: return {kHome};
    case KeyName::End: return {kEnd};
    case KeyName::Delete: return {kDelete};
    case KeyName::Up: case KeyName::Down: case KeyName::PageUp: case KeyName::PageDown:
    case KeyName::Insert: case KeyName::Function: return {};
    }
    return {};
}

// ---- The editor ----------------------------------------------------------------

class LibeditEditor : public LineEditor
{
public:
    LibeditEditor(EditLine* editor, FILE* errors, std::unique_ptr<Drawing> drawing, EditedTerminal& terminal,
                  std::string characterSet)
        : m_editor(editor),
          m_errors(errors),
          m_drawing(std::move(drawing)),
          m_terminal(terminal),
          m_characterSet(std::move(characterSet))
    {
    }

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

    // Emacs keys read by the program's key reader, with the program's own
    // functions bound where libedit's fall short; the prompt; and the
    // answers of this run. False if libedit refuses any of it.
    bool Prepare()
    {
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
             &Guarded<&LibeditEditor::EndOrDelete>},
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
        // terminal has it (see EndOrDelete). Tab would complete file names,
        // of which an answer has none: it is typed, as on the terminal, where
        // it separates two answers. Ctrl-V would type the next key's code,
        // and Alt-x would ask for one of libedit's own commands: neither does
        // anything. (The keys of the program's own, Ctrl-W, Ctrl-Y, Up and the
        // rest, never reach libedit: src/line_edits.cpp.)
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
        // libedit keeps the answers too, for its own keys that search them
        // by how they start (Alt-P, Alt-N).
        m_history = calls.history_winit();
        HistEventW event;
        return m_history != nullptr
            && calls.history_w(m_history, &event, H_SETSIZE, static_cast<int>(line_edits::History::kAnswers)) == 0
            && calls.el_wset(m_editor, EL_HIST, calls.history_w, m_history) == 0;
    }

    bool ReadLine(std::string_view prompt, const char*& line, std::size_t& length) override
    {
        const Utf8CharacterSet characterSet(m_characterSet);
        m_prompt = Widened(prompt);
        m_edits.StartLine();
        signals::beforeKnown = 0;
        signals::beforeKnown = calls.tcgetattr(STDIN_FILENO, &signals::before) == 0;
        signals::editingKnown = 0;
        const signals::WhileReading handled;
        int count = 0;
        const wchar_t* wide = nullptr;
        do {
            wide = calls.el_wgets(m_editor, &count);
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

private:
    static LibeditEditor* Self(EditLine* editor)
    {
        LibeditEditor* self = nullptr;
        calls.el_wget(editor, EL_CLIENTDATA, &self);
        return self;
    }

    bool Bind(const std::wstring& key, const wchar_t* function)
    {
        return calls.el_wset(m_editor, EL_BIND, key.c_str(), function, nullptr) == 0;
    }

    // ---- Reading keys ----

    // libedit's read of one character: the next of those handed for the
    // keys read so far, a key read from the terminal a byte at a time when
    // there are none, so that what follows the line stays there for whoever
    // reads the terminal next. 1, 0 at the end of input, -1 (errno set) if
    // the terminal cannot be read.
    static int ReadCharacter(EditLine* editor, wchar_t* into)
    {
        LibeditEditor* self = Self(editor);
        *into = L'\0';
        try {
            return self->m_outOfMemory ? OutOfMemory() : self->NextCharacter(into);
        } catch (const std::bad_alloc&) {
            self->m_outOfMemory = true;
            return OutOfMemory();
        }
    }

    int NextCharacter(wchar_t* into)
    {
        while (m_handed.empty()) {
            if (!m_drawing->ShowOn(m_terminal))
                throw std::bad_alloc();
            if (signals::resized) {
                signals::resized = 0;
                calls.el_resize(m_editor);
                signals::continued = 1;
            }
            if (signals::continued) {
                signals::continued = 0;
                m_handed.push_back(kRedraw);
                break;
            }
            if (!signals::editingKnown)
                signals::editingKnown = calls.tcgetattr(STDIN_FILENO, &signals::editing) == 0;
            unsigned char byte = 0;
            const ssize_t count = calls.read(STDIN_FILENO, &byte, 1);
            if (count == 0)
                return 0;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                // A terminal set to non-blocking by whoever shares it says
                // "not now": the editor waits, as the streams do.
                if ((errno == EAGAIN || errno == EWOULDBLOCK) && platform::WaitToRead(STDIN_FILENO))
                    continue;
                return -1;
            }
            for (const char typed : m_terminal.Typed(byte)) {
                if (const auto key = m_keys.Feed(static_cast<unsigned char>(typed)))
                    Take(*key);
            }
        }
        *into = m_handed.front();
        m_handed.erase(0, 1);
        return 1;
    }

    // Memory ran out inside libedit's reading of the line, where no
    // exception may pass: libedit is told the terminal cannot be read, so
    // that it puts the terminal back, and ReadLine throws once it has.
    static int OutOfMemory()
    {
        errno = ENOMEM;
        return -1;
    }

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

    // What a key does, as the program's rules say (src/line_edits.h), asked
    // with the line as the keys before it left it.
    void Take(const terminal_keys::Key& key)
    {
        const bool searching = m_edits.Searching();
        const line_edits::Response response = m_edits.Take(key, Current());
        // A key that ends a search has the line drawn again first, after the
        // usual prompt, and then does what it does.
        if (searching && !m_edits.Searching() && response != line_edits::Response::Show)
            m_handed.push_back(kShow);
        switch (response) {
        case line_edits::Response::Hand: m_handed += Handed(key); break;
        case line_edits::Response::Show: m_handed.push_back(kShow); break;
        case line_edits::Response::Bell: m_handed.push_back(kBell); break;
        case line_edits::Response::Nothing: break;
        }
    }

    // ---- The line ----

    line_edits::LineView Current() const
    {
        const LineInfoW* line = calls.el_wline(m_editor);
        return {std::wstring_view(line->buffer, static_cast<std::size_t>(line->lastchar - line->buffer)),
                static_cast<std::size_t>(line->cursor - line->buffer)};
    }

    // kShow: the line the program's rules made, in place of libedit's.
    unsigned char ShowLine() { return Replace(m_edits.Shown()) ? CC_REFRESH : CC_ERROR; }

    // Puts `state` in the line libedit edits: where only the cursor moves,
    // only the cursor. False if libedit could not make room for it.
    bool Replace(const line_edits::Line& state)
    {
        const line_edits::LineView now = Current();
        if (now.text != state.text) {
            calls.el_cursor(m_editor, static_cast<int>(now.text.size() - now.cursor));
            calls.el_deletestr(m_editor, static_cast<int>(now.text.size()));
            if (!state.text.empty() && calls.el_winsertstr(m_editor, state.text.c_str()) != 0)
                return false;
            calls.el_cursor(m_editor, static_cast<int>(state.cursor) - static_cast<int>(state.text.size()));
        } else {
            calls.el_cursor(m_editor, static_cast<int>(state.cursor) - static_cast<int>(now.cursor));
        }
        return true;
    }

    // ---- Keys of the program's own that need libedit ----

    // Ctrl-D. libedit's own key writes "^D" after the prompt when it ends
    // the input, which the terminal's line editing never showed; elsewhere
    // it deletes the character under the cursor, and so does this.
    unsigned char EndOrDelete()
    {
        const LineInfoW* line = calls.el_wline(m_editor);
        if (line->lastchar == line->buffer)
            return CC_EOF;
        if (line->cursor == line->lastchar)
            return CC_ERROR;
        calls.el_cursor(m_editor, 1);
        calls.el_deletestr(m_editor, 1);
        return CC_REFRESH;
    }

    // libedit asks for the prompt each time it draws the line: the
    // program's unfinished line, or while searching what is searched for.
    static wchar_t* Prompt(EditLine* editor)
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
    void Remember(const wchar_t* line, std::size_t length)
    {
        if (!m_edits.Answered(std::wstring_view(line, length)))
            return;
        const line_edits::History& answers = m_edits.Answers();
        HistEventW event;
        calls.history_w(m_history, &event, H_ENTER, answers[answers.Size() - 1].c_str());
    }

    EditLine* m_editor;
    FILE* m_errors;                  // /dev/null, where libedit's complaints go
    std::unique_ptr<Drawing> m_drawing;   // where libedit draws
    EditedTerminal& m_terminal;      // what it reads and draws
    std::string m_characterSet;      // the UTF-8 LC_CTYPE libedit runs in
    HistoryW* m_history = nullptr;
    std::wstring m_prompt;           // NUL-terminated, as libedit wants it
    std::wstring m_searchPrompt;
    std::string m_line;              // the last line, UTF-8

    terminal_keys::KeyReader m_keys;
    std::wstring m_handed;           // characters for libedit not yet read
    bool m_outOfMemory = false;      // while libedit read the line: ReadLine throws
    line_edits::LineEdits m_edits;   // undo, cut and paste, the answers, Ctrl-R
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
    const int descriptor = fileno(nowhere);
    EditLine* probe = calls.el_init_fd("employees", nowhere, nowhere, nowhere, descriptor, descriptor, descriptor);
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
    return Libedit{::el_init_fd, ::el_end,       ::el_wset,       ::el_wget,       ::el_get,
                   ::el_wgets,  ::el_wline,     ::el_cursor,     ::el_deletestr,  ::el_winsertstr,
                   ::el_resize, ::history_winit, ::history_wend, ::history_w,     ::read,
                   ::fflush,    ::tcgetattr,    ::tcsetattr,    ::tcgetpgrp,     ::getpgrp,
                   ::open_memstream, ::setlocale};
}

void UseLibedit(const Libedit& libedit)
{
    calls = libedit;
}

std::unique_ptr<LineEditor> OpenLineEditor(EditedTerminal& terminal)
{
    // Where libedit's complaints go (a terminal type it does not know, say):
    // nowhere, for the program's standard error is not the place for them.
    // All are owned here until the editor owns them, so that memory
    // running out as it is made leaves nothing open.
    const auto close = [](FILE* file) { std::fclose(file); };
    const auto end = [](EditLine* editor) { calls.el_end(editor); };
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
