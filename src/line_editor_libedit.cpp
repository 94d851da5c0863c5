// The line editor on POSIX systems: libedit, in its emacs mode, fed whole
// keys by the program's key reader (src/terminal_keys.h), which reads the
// terminal a byte at a time while libedit has it out of canonical mode.
// libedit draws the line as it is edited and gives it back whole, however
// long, when Enter is pressed; between lines the terminal is back in
// canonical mode. Lines typed in this run can be called back (Up, Down,
// Ctrl-R); none is kept after it.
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
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
        if (const char* current = setlocale(LC_CTYPE, nullptr))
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
    ~Utf8CharacterSet() { setlocale(LC_CTYPE, m_before.c_str()); }
    Utf8CharacterSet(const Utf8CharacterSet&) = delete;
    Utf8CharacterSet& operator=(const Utf8CharacterSet&) = delete;

    // The locale taken, as setlocale names it; empty for none.
    const std::string& Name() const { return m_name; }

private:
    bool Take(const char* candidate)
    {
        const char* taken = setlocale(LC_CTYPE, candidate);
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
    Drawing() : m_file(open_memstream(&m_buffer, &m_size)) {}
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
        if (std::fflush(m_file) != 0)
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
        tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
    raise(signal);   // the default action is back (SA_RESETHAND): it ends the program
}

// Ctrl-Z: the terminal as it was, then stopped as by default. Continued,
// the handler below has taken the terminal up again.
extern "C" void PutTerminalBackAndStop(int)
{
    const int saved = errno;
    if (beforeKnown)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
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
    if (editingKnown && tcgetpgrp(STDIN_FILENO) == getpgrp())
        tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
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
// libedit is handed one thing per key: a character its emacs map knows
// (Ctrl-A, Ctrl-W, Backspace, a letter), ESC and a character for Alt (its
// map has Alt-b, Alt-f, Alt-d), or one of the codes below, each bound to a
// function. The codes are C1 control characters, which no one types (typed,
// they are dropped), and each is a single character, so that no key leaves
// a tail for libedit to type. Their places in libedit's map were its
// Alt-Ctrl keys for terminals that set the eighth bit; it has those as ESC
// and a control character too, which is how a terminal sends them.

enum Code : wchar_t {
    kLeft = 0x80,
    kRight,
    kWordLeft,
    kWordRight,
    kHome,
    kEnd,
    kDelete,
    kEarlier,    // the answer before, as Up
    kLater,
    kUndo,
    kShow,       // the line as the search has made it
    kRedraw,
    kExchange,   // Ctrl-X Ctrl-X: the cursor and the mark change places
};

constexpr wchar_t kFirstC1 = 0x80;
constexpr wchar_t kLastC1 = 0x9F;
constexpr wchar_t kEscape = 0x1B;

struct Bound
{
    Code code;
    const wchar_t* function;
};

// libedit's own functions for the codes; kUndo and kShow are the program's.
constexpr std::array<Bound, 11> kBound = {{
    {kLeft, L"ed-prev-char"},
    {kRight, L"ed-next-char"},
    {kWordLeft, L"ed-prev-word"},
    {kWordRight, L"em-next-word"},
    {kHome, L"ed-move-to-beg"},
    {kEnd, L"ed-move-to-end"},
    {kDelete, L"ed-delete-next-char"},
    {kEarlier, L"ed-prev-history"},
    {kLater, L"ed-next-history"},
    {kRedraw, L"ed-redisplay"},
    {kExchange, L"em-exchange-mark"},
}};

constexpr wchar_t Control(char letter) { return static_cast<wchar_t>(letter & 0x1F); }

// What libedit is handed for `key`: nothing for a key that does nothing
// (Insert, F1 to F20).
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
    case KeyName::Up: case KeyName::PageUp: return {kEarlier};
    case KeyName::Down: case KeyName::PageDown: return {kLater};
    case KeyName::Insert: case KeyName::Function: return {};
    }
    return {};
}

// ---- The editor ----------------------------------------------------------------

// Lines typed earlier are kept for Up, Down and Ctrl-R, up to this many;
// changes to a line for undo, up to this many.
constexpr std::size_t kHistoryLines = 100;
constexpr std::size_t kUndoSteps = 100;

// A line and where its cursor is.
struct LineState
{
    std::wstring text;
    std::size_t cursor = 0;
};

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
    // functions bound where libedit's fall short; the prompt; and the lines
    // of this run for Up and Down. False if libedit refuses any of it.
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
            {L"employees-undo", L"Undo the last change to the line", &Guarded<&LibeditEditor::Undo>},
            {L"employees-show", L"Show the line as a search has made it", &Guarded<&LibeditEditor::ShowLine>},
            {L"employees-yank", L"Paste what was cut last", &Guarded<&LibeditEditor::Yank>},
            {L"employees-cut-to-blank", L"Cut back to a blank", &Guarded<&LibeditEditor::CutToBlank>},
        };
        for (const auto& function : own) {
            if (calls.el_wset(m_editor, EL_ADDFN, function.name, function.help, function.function) != 0)
                return false;
        }
        for (const Bound& bound : kBound) {
            if (!Bind(std::wstring(1, bound.code), bound.function))
                return false;
        }
        // Keys unlike libedit's own. Ctrl-D as the terminal has it (see
        // EndOrDelete); Ctrl-Y pastes what the program kept (see Cut and
        // paste). Ctrl-U cuts what is before the cursor and Ctrl-W back to a
        // blank, as a shell's do; libedit's cut the whole line, and stop a
        // word at punctuation (which Alt-Backspace still does). Tab would
        // complete file names, of which an answer has none: it is typed, as
        // on the terminal, where it separates two answers. Ctrl-V would type
        // the next key's code, and Alt-x would ask for one of libedit's own
        // commands: neither does anything.
        const std::pair<std::wstring, const wchar_t*> keys[] = {
            {std::wstring(1, kUndo), L"employees-undo"},
            {std::wstring(1, kShow), L"employees-show"},
            {L"^D", L"employees-end-or-delete"},
            {L"^_", L"employees-undo"},
            {L"^Y", L"employees-yank"},
            {L"^U", L"vi-kill-line-prev"},
            {L"^W", L"employees-cut-to-blank"},
            {L"^I", L"ed-insert"},
            {L"^V", L"ed-ignore"},
            {L"\\ex", L"ed-ignore"},
            {L"\\eX", L"ed-ignore"},
        };
        for (const auto& [key, function] : keys) {
            if (!Bind(key, function))
                return false;
        }
        m_history = calls.history_winit();
        HistEventW event;
        return m_history != nullptr && calls.history_w(m_history, &event, H_SETSIZE, static_cast<int>(kHistoryLines)) == 0
            && calls.el_wset(m_editor, EL_HIST, calls.history_w, m_history) == 0;
    }

    bool ReadLine(std::string_view prompt, const char*& line, std::size_t& length) override
    {
        const Utf8CharacterSet characterSet(m_characterSet);
        m_prompt = Widened(prompt);
        m_searching = false;
        m_controlX = false;
        m_typing = false;
        m_cutting = Cut::None;
        m_cutLast = false;
        m_undo.clear();
        signals::beforeKnown = 0;
        signals::beforeKnown = tcgetattr(STDIN_FILENO, &signals::before) == 0;
        signals::editingKnown = 0;
        const signals::WhileReading handled;
        int count = 0;
        const wchar_t* wide = nullptr;
        do {
            wide = calls.el_wgets(m_editor, &count);
        } while (wide == nullptr && count < 0 && errno == EINTR && !m_outOfMemory);
        if (!m_drawing->ShowOn(m_terminal))   // the line's end, and what came before it
            m_outOfMemory = true;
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
                signals::editingKnown = tcgetattr(STDIN_FILENO, &signals::editing) == 0;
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

    // What a key does: handed to libedit, or taken by the search, or the
    // second key after Ctrl-X.
    void Take(const terminal_keys::Key& key)
    {
        NoteCut();
        if (m_searching) {
            Search(key);
            return;
        }
        const bool plain = key.name == terminal_keys::KeyName::Character && key.modifiers == 0;
        const auto character = static_cast<wchar_t>(key.character);
        if (m_controlX) {
            m_controlX = false;
            if (plain && character == Control('U')) {
                BeforeChange(false);
                m_handed.push_back(kUndo);
            } else if (plain && character == Control('X')) {
                m_handed.push_back(kExchange);
            }
            return;
        }
        if (plain && character == Control('X')) {
            m_controlX = true;
            return;
        }
        if (plain && character == Control('R')) {
            StartSearch();
            return;
        }
        const std::wstring handed = Handed(key);
        if (handed.empty())
            return;
        BeforeChange(handed.size() == 1 && IsTyped(handed[0]));
        m_cutting = CutBy(key);
        if (m_cutting != Cut::None)
            m_beforeCut = Current();
        m_handed += handed;
    }

    static bool IsTyped(wchar_t character) { return character >= 0x20 && character != 0x7F && !(character >= kFirstC1 && character <= kLastC1); }

    // ---- Cut and paste ----
    // libedit keeps what its keys cut, but also whatever Backspace or Delete
    // erase after it, so that Ctrl-Y would paste the last character erased
    // rather than the word cut. What each cutting key took is kept here
    // instead: the line before it, less the line after it, from where the
    // cursor is left. Cuts in a row are kept together, as in a shell.

    enum class Cut : unsigned char { None, Back, On };

    static Cut CutBy(const terminal_keys::Key& key)
    {
        if (key.name != terminal_keys::KeyName::Character)
            return Cut::None;
        const auto character = static_cast<wchar_t>(key.character);
        if (key.modifiers == terminal_keys::kAlt)
            return character == 'd' || character == 'D' ? Cut::On
                 : character == 0x7F || character == Control('H') ? Cut::Back : Cut::None;
        if (key.modifiers != 0)
            return Cut::None;
        return character == Control('W') || character == Control('U') ? Cut::Back
             : character == Control('K') ? Cut::On : Cut::None;
    }

    // What the key handed last cut, now that libedit has done it.
    void NoteCut()
    {
        const bool joined = m_cutLast;
        m_cutLast = m_cutting != Cut::None;
        if (m_cutting == Cut::None)
            return;
        const LineState now = Current();
        const std::wstring& was = m_beforeCut.text;
        if (was.size() > now.text.size() && now.cursor <= now.text.size()) {
            std::wstring cut = was.substr(now.cursor, was.size() - now.text.size());
            if (!joined)
                m_cut = std::move(cut);
            else if (m_cutting == Cut::Back)
                m_cut.insert(0, cut);
            else
                m_cut += cut;
        }
        m_cutting = Cut::None;
    }

    unsigned char CutToBlank()
    {
        const LineInfoW* line = calls.el_wline(m_editor);
        const auto blank = [](wchar_t character) { return character == L' ' || character == L'\t'; };
        const wchar_t* from = line->cursor;
        while (from > line->buffer && blank(from[-1]))
            --from;
        while (from > line->buffer && !blank(from[-1]))
            --from;
        if (from == line->cursor)
            return CC_ERROR;
        calls.el_deletestr(m_editor, static_cast<int>(line->cursor - from));
        return CC_REFRESH;
    }

    unsigned char Yank()
    {
        if (m_cut.empty())
            return CC_ERROR;
        return calls.el_winsertstr(m_editor, m_cut.c_str()) == 0 ? CC_REFRESH : CC_ERROR;
    }

    // ---- Undo ----
    // The line as it was before each change: a run of characters typed is
    // one change (a paste is undone whole), and so is each other key that
    // changes the line. Moving the cursor is no change.

    LineState Current() const
    {
        const LineInfoW* line = calls.el_wline(m_editor);
        return {std::wstring(line->buffer, static_cast<std::size_t>(line->lastchar - line->buffer)),
                static_cast<std::size_t>(line->cursor - line->buffer)};
    }

    void BeforeChange(bool typing)
    {
        if (typing && m_typing)
            return;   // the run goes on
        m_typing = typing;
        LineState now = Current();
        if (!m_undo.empty() && m_undo.back().text == now.text)
            return;
        if (m_undo.size() == kUndoSteps)
            m_undo.erase(m_undo.begin());
        m_undo.push_back(std::move(now));
    }

    unsigned char Undo()
    {
        const std::wstring now = Current().text;
        while (!m_undo.empty() && m_undo.back().text == now)
            m_undo.pop_back();
        if (m_undo.empty())
            return CC_ERROR;
        const bool replaced = Replace(m_undo.back());
        m_undo.pop_back();
        m_typing = false;
        return replaced ? CC_REFRESH : CC_ERROR;
    }

    // Puts `state` in the line libedit edits. False if libedit could not
    // make room for it.
    bool Replace(const LineState& state)
    {
        const LineInfoW* line = calls.el_wline(m_editor);
        calls.el_cursor(m_editor, static_cast<int>(line->lastchar - line->cursor));
        calls.el_deletestr(m_editor, static_cast<int>(line->lastchar - line->buffer));
        if (!state.text.empty() && calls.el_winsertstr(m_editor, state.text.c_str()) != 0)
            return false;
        calls.el_cursor(m_editor, static_cast<int>(state.cursor) - static_cast<int>(state.text.size()));
        return true;
    }

    // ---- Searching earlier answers (Ctrl-R) ----
    // As in a shell: each character typed narrows the search to the newest
    // earlier answer that has what is typed so far, Ctrl-R goes on to older
    // ones, Backspace takes the last of those steps back and Ctrl-G gives
    // up. Enter, or any key that edits or moves, ends the search on the
    // answer found and then does what it does. The prompt shows what is
    // searched for.

    void StartSearch()
    {
        BeforeChange(false);
        m_searching = true;
        m_pattern.clear();
        m_steps.clear();
        m_failed = false;
        m_before = Current();
        m_match = m_answers.size();
        Show(m_before);
    }

    void Search(const terminal_keys::Key& key)
    {
        const bool plain = key.name == terminal_keys::KeyName::Character && key.modifiers == 0;
        const auto character = static_cast<wchar_t>(key.character);
        if (plain && character == Control('R')) {
            m_steps.push_back({m_pattern.size(), m_match, m_failed, m_shown.cursor});
            Find(m_match);   // older than the one shown
        } else if (plain && character == Control('G')) {
            m_searching = false;
            Show(m_before);
        } else if (plain && (character == 0x7F || character == Control('H'))) {
            if (m_steps.empty())
                return;   // nothing to take back
            const SearchStep step = m_steps.back();
            m_steps.pop_back();
            m_pattern.resize(step.pattern);
            m_match = step.match;
            m_failed = step.failed;
            Show(m_match == m_answers.size() ? m_before : LineState{m_answers[m_match], step.cursor});
        } else if (plain && IsTyped(character)) {
            m_steps.push_back({m_pattern.size(), m_match, m_failed, m_shown.cursor});
            m_pattern.push_back(character);
            Find(m_match == m_answers.size() ? m_match : m_match + 1);   // the one shown may still do
        } else {
            m_searching = false;
            Show(m_shown);
            Take(key);
        }
    }

    // Shows the newest of the answers before `below` that holds what is
    // searched for; where none does, what was shown stays and the prompt
    // says so.
    void Find(std::size_t below)
    {
        for (std::size_t at = below; at-- > 0;) {
            const std::size_t found = m_answers[at].find(m_pattern);
            if (found != std::wstring::npos) {
                m_match = at;
                m_failed = false;
                Show({m_answers[at], found});
                return;
            }
        }
        m_failed = true;
        Show(m_shown);
    }

    void Show(const LineState& state)
    {
        m_shown = state;
        m_handed.push_back(kShow);
    }

    unsigned char ShowLine() { return Replace(m_shown) ? CC_REFRESH : CC_ERROR; }

    // ---- Keys of the program's own ----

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
        BeforeChange(false);
        calls.el_cursor(m_editor, 1);
        calls.el_deletestr(m_editor, 1);
        return CC_REFRESH;
    }

    // libedit asks for the prompt each time it draws the line: the
    // program's unfinished line, or while searching what is searched for.
    static wchar_t* Prompt(EditLine* editor)
    {
        LibeditEditor* self = Self(editor);
        if (!self->m_searching)
            return self->m_prompt.data();
        try {
            self->m_searchPrompt = self->m_failed ? L"(failed reverse-i-search)`" : L"(reverse-i-search)`";
            self->m_searchPrompt += self->m_pattern + L"': ";
        } catch (const std::bad_alloc&) {
            self->m_outOfMemory = true;
            return self->m_prompt.data();
        }
        return self->m_searchPrompt.data();
    }

    // A line with something in it, without its '\n', for Up and Ctrl-R to
    // call back.
    void Remember(const wchar_t* line, std::size_t length)
    {
        if (length > 0 && line[length - 1] == L'\n')
            --length;
        if (length == 0)
            return;
        std::wstring entry(line, length);
        HistEventW event;
        calls.history_w(m_history, &event, H_ENTER, entry.c_str());
        if (m_answers.size() == kHistoryLines)
            m_answers.pop_front();
        m_answers.push_back(std::move(entry));
    }

    EditLine* m_editor;
    FILE* m_errors;                  // /dev/null, where libedit's complaints go
    std::unique_ptr<Drawing> m_drawing;   // where libedit draws
    EditedTerminal& m_terminal;      // what it reads and draws
    std::string m_characterSet;      // the UTF-8 LC_CTYPE libedit runs in
    HistoryW* m_history = nullptr;
    std::deque<std::wstring> m_answers;   // the lines of the history, oldest first, for Ctrl-R
    std::wstring m_prompt;           // NUL-terminated, as libedit wants it
    std::string m_line;              // the last line, UTF-8

    terminal_keys::KeyReader m_keys;
    std::wstring m_handed;           // characters for libedit not yet read
    bool m_outOfMemory = false;      // while libedit read the line: ReadLine throws
    bool m_controlX = false;         // Ctrl-X was the last key
    bool m_typing = false;           // the last key typed a character
    Cut m_cutting = Cut::None;       // the key handed last cuts, this way
    LineState m_beforeCut;           // the line before it
    bool m_cutLast = false;          // the key before the last one cut too
    std::wstring m_cut;              // what Ctrl-Y pastes
    std::vector<LineState> m_undo;   // the line before each change, the last one last

    // One step of a search, for Backspace to go back to: what was searched
    // for then is the start of what is searched for now, and the line shown
    // the answer it names, so a step is a few numbers however long the
    // search and the answers.
    struct SearchStep
    {
        std::size_t pattern;   // its length
        std::size_t match;
        bool failed;
        std::size_t cursor;    // in the line shown
    };

    bool m_searching = false;
    std::wstring m_pattern;          // what is searched for
    std::vector<SearchStep> m_steps; // the search before each character typed and each Ctrl-R
    bool m_failed = false;           // no answer has it
    std::size_t m_match = 0;         // the answer shown; m_answers.size() for none
    LineState m_before;              // the line before the search
    LineState m_shown;               // what kShow puts in the line
    std::wstring m_searchPrompt;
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
                   ::el_resize, ::history_winit, ::history_wend, ::history_w,     ::read};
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
