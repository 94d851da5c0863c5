// The line editor (src/line_editor_libedit.cpp) inside the POSIX streams,
// against a stand-in for libedit: it refuses a terminal, hands out the lines
// a test plans (wide characters, as libedit gives them), fails a read or
// ends the input, and records the prompt it was given each time it "draws"
// the line. For a line typed key by key it reads what the editor's key
// reader hands it from the bytes a test types, in the reads it chooses, and
// does a little of what libedit would: it types characters, moves the
// cursor, erases with Backspace and calls the editor's own keys. The system below is a stand-in too: a UTF-8 terminal at every
// stream, whose writes are recorded and whose reads hand out what a test
// types (used only where the editor is refused); iconv is the C library's.
//
// A literal is UTF-8, what a UTF-8 terminal shows; Cp949Of("...") gives the
// program's bytes for one; an L"" literal is wide characters.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <csignal>
#include <cwchar>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cp949_text.h"
#include "line_editor.h"
#include "libedit_calls.h"
#include "platform.h"
#include "platform_posix.h"
#include "refused_memory.h"

namespace {

// ---- The stand-in system ---------------------------------------------------

struct FakeTerminal
{
    static inline std::map<int, std::string> written;
    static inline std::deque<std::string> typed;   // what each read returns; then the end of input
    static inline int reads = 0;
    static inline std::array<bool, 3> terminal{};

    static void Reset()
    {
        written.clear();
        typed.clear();
        reads = 0;
        polls = 0;
        terminal = {true, true, true};
        codeset = "UTF-8";
        noneToCp949 = false;
        notNow = false;
    }

    static inline bool notNow = false;   // the next write says "not now" (EAGAIN)

    static ssize_t Write(int descriptor, const void* bytes, std::size_t size)
    {
        if (notNow) {
            notNow = false;
            errno = EAGAIN;
            return -1;
        }
        written[descriptor].append(static_cast<const char*>(bytes), size);
        return static_cast<ssize_t>(size);
    }

    static ssize_t Read(int, void* into, std::size_t size)
    {
        ++reads;
        if (typed.empty())
            return 0;
        const std::size_t given = std::min(size, typed.front().size());
        std::memcpy(into, typed.front().data(), given);
        typed.front().erase(0, given);
        if (typed.front().empty())
            typed.pop_front();
        return static_cast<ssize_t>(given);
    }

    static inline int polls = 0;

    static int Poll(pollfd*, nfds_t, int)
    {
        ++polls;
        return 1;
    }
    static int Select(int, fd_set*, fd_set*, fd_set*, timeval*) { return 1; }
    static int IsATerminal(int descriptor) { return terminal[descriptor] ? 1 : 0; }
    static int Fstat(int, struct stat* status)   // every terminal the same one
    {
        *status = {};
        return 0;
    }
    static inline std::string codeset = "UTF-8";   // of the user's locale
    static const char* Codeset() { return codeset.c_str(); }
    static const char* Environment(const char* name) { return std::getenv(name); }

    // The C library's converters, but none to CP949 where a test says so,
    // as musl has none.
    static inline bool noneToCp949 = false;
    static iconv_t IconvOpen(const char* to, const char* from)
    {
        if (noneToCp949 && std::strcmp(to, "CP949") == 0) {
            errno = EINVAL;
            return reinterpret_cast<iconv_t>(-1);
        }
        return ::iconv_open(to, from);
    }

    static platform::PosixSystem System()
    {
        return {Read,      Write,   Poll,          Select, IsATerminal, Fstat, Codeset, Environment, IconvOpen,
                ::iconv, ::iconv_close, platform::OpenLineEditor};
    }
};

// ---- The stand-in libedit ----------------------------------------------------

// What el_wgets does next.
struct Planned
{
    std::wstring line;   // the line it returns, when `count` is not given
    int count = -2;      // -2: the line; 0: the end of input; -1: a failure with `error`; -3: typed
    int error = 0;
    std::vector<std::string> reads = {};   // typed: what each read of the terminal gives
};

Planned Line(const std::wstring& line) { return {line}; }
Planned EndOfInput() { return {L"", 0}; }
Planned Failure(int error) { return {L"", -1, error}; }
Planned Typed(std::vector<std::string> reads) { return {L"", -3, 0, std::move(reads)}; }

struct FakeLibedit
{
    static inline bool refuseInit = false;
    // The set-up calls (el_wset, history_winit, history_w's H_SETSIZE), counted
    // from 0; the one numbered `refuseSetUp` is refused.
    static inline int setUps = 0;
    static inline int refuseSetUp = -1;
    static inline const char* cursorUp = "\x1b[A";   // the terminal type's "up"; null for none
    static inline std::vector<FILE*> initInputs;     // `in` of each el_init
    static inline FILE* drawsOn = nullptr;           // `out` of the last el_init
    static inline bool draws = false;                // el_wgets draws the prompt and the line on it
    static inline int ended = 0;
    static inline std::deque<Planned> planned;
    static inline std::vector<std::wstring> prompts;   // what the prompt function gave at each el_wgets
    static inline std::vector<std::string> codesets;   // LC_CTYPE's character set at each el_wgets
    static inline std::vector<std::string> locales;    // and LC_CTYPE itself
    static inline std::vector<std::wstring> history;   // lines entered
    static inline int historySize = -1;                // H_SETSIZE; -1: never set
    static inline HistoryW* libeditHistory = nullptr;  // EL_HIST: the history libedit's own keys search
    static inline wchar_t* (*prompt)(EditLine*) = nullptr;
    static inline void* clientData = nullptr;
    static inline std::map<std::wstring, unsigned char (*)(EditLine*, int)> functions;   // EL_ADDFN
    static inline std::map<std::wstring, std::wstring> bindings;                         // EL_BIND: key, function
    static inline int (*readCharacter)(EditLine*, wchar_t*) = nullptr;                   // EL_GETCFN
    static inline std::deque<std::string> terminal;    // what each read of the terminal gives
    static inline std::wstring handed;                 // what the key reader handed, as Shown gives it
    static inline std::wstring editing;                // the line el_wline shows
    static inline std::size_t cursor = 0;
    static inline LineInfoW info;
    static inline int editorObject, historyObject;     // their addresses stand for libedit's objects

    static void Reset()
    {
        refuseInit = false;
        setUps = 0;
        refuseSetUp = -1;
        cursorUp = "\x1b[A";
        initInputs.clear();
        drawsOn = nullptr;
        draws = false;
        ended = 0;
        planned.clear();
        prompts.clear();
        codesets.clear();
        locales.clear();
        history.clear();
        historySize = -1;
        libeditHistory = nullptr;
        flushFails = false;
        prompt = nullptr;
        clientData = nullptr;
        functions.clear();
        bindings.clear();
        readCharacter = nullptr;
        terminal.clear();
        handed.clear();
        editing.clear();
        cursor = 0;
        resized = 0;
        noRoom = false;
        settings = kBefore;
        settingsSet.clear();
        background = false;
        tellsSettings = false;
        noMemoryToDraw = false;
        noUtf8Locale = false;
    }

    static EditLine* Editor() { return reinterpret_cast<EditLine*>(&editorObject); }

    static EditLine* Init(const char*, FILE* in, FILE* out, FILE*, int, int, int)
    {
        initInputs.push_back(in);
        drawsOn = out;
        return refuseInit ? nullptr : Editor();
    }

    static void End(EditLine*) { ++ended; }

    // Whether the set-up call being made is refused.
    static bool RefusedSetUp() { return setUps++ == refuseSetUp; }

    static int Set(EditLine*, int operation, ...)
    {
        if (RefusedSetUp())
            return -1;
        va_list arguments;
        va_start(arguments, operation);
        switch (operation) {
        case EL_PROMPT: prompt = va_arg(arguments, wchar_t* (*)(EditLine*)); break;
        case EL_CLIENTDATA: clientData = va_arg(arguments, void*); break;
        case EL_ADDFN: {
            const std::wstring name = va_arg(arguments, const wchar_t*);
            va_arg(arguments, const wchar_t*);
            functions[name] = va_arg(arguments, unsigned char (*)(EditLine*, int));
            break;
        }
        case EL_BIND: {
            const std::wstring key = va_arg(arguments, const wchar_t*);
            bindings[key] = va_arg(arguments, const wchar_t*);
            break;
        }
        case EL_GETCFN: readCharacter = va_arg(arguments, int (*)(EditLine*, wchar_t*)); break;
        case EL_HIST:
            va_arg(arguments, void*);   // history_w, for libedit to call
            libeditHistory = va_arg(arguments, HistoryW*);
            break;
        default: break;
        }
        va_end(arguments);
        return 0;
    }

    static int WideGet(EditLine*, int operation, ...)
    {
        va_list arguments;
        va_start(arguments, operation);
        if (operation == EL_CLIENTDATA)
            *va_arg(arguments, void**) = clientData;
        va_end(arguments);
        return operation == EL_CLIENTDATA ? 0 : -1;
    }

    static int Get(EditLine*, int operation, ...)
    {
        va_list arguments;
        va_start(arguments, operation);
        int result = -1;
        if (operation == EL_GETTC && std::strcmp(va_arg(arguments, const char*), "up") == 0) {
            *va_arg(arguments, const char**) = cursorUp;
            result = 0;
        }
        va_end(arguments);
        return result;
    }

    // Draws the line as libedit would: the prompt first.
    static const wchar_t* Gets(EditLine* editor, int* count)
    {
        static std::wstring line;
        prompts.push_back(prompt ? prompt(editor) : L"(no prompt function)");
        codesets.push_back(nl_langinfo(CODESET));
        locales.push_back(setlocale(LC_CTYPE, nullptr));
        if (planned.empty()) {
            ADD_FAILURE() << "el_wgets called after the planned lines";
            *count = -1;   // a failure that is not EINTR, which no loop asks again after
            errno = EIO;
            return nullptr;
        }
        const Planned next = planned.front();
        planned.pop_front();
        if (next.count == -3) {
            terminal.assign(next.reads.begin(), next.reads.end());
            editing.clear();
            cursor = 0;
            handed.clear();
            settings = kEditing;
            const bool edited = Edit(editor);
            settings = kBefore;
            if (!edited) {   // the terminal could not be read: the line as it stood
                Draw(prompts.back() + editing);
                *count = -1;
                return nullptr;
            }
            line = editing + L"\n";
            *count = static_cast<int>(line.size());
            Draw(prompts.back() + line);
            return line.c_str();
        }
        if (next.count != -2) {
            *count = next.count;
            errno = next.error;
            return nullptr;
        }
        line = next.line;
        *count = static_cast<int>(line.size());
        return line.c_str();
    }

    // What libedit would draw at the end of the line, if `draws`: the prompt
    // and the line as multibyte text of LC_CTYPE, which libedit runs in.
    static void Draw(const std::wstring& text)
    {
        if (!draws)
            return;
        std::mbstate_t state{};
        for (wchar_t character : text) {
            char bytes[MB_LEN_MAX];
            const std::size_t length = std::wcrtomb(bytes, character, &state);
            if (length != static_cast<std::size_t>(-1))
                std::fwrite(bytes, 1, length, drawsOn);
        }
    }

    // The function a single character is bound to, if any.
    static std::wstring BoundTo(wchar_t character)
    {
        auto found = bindings.find(std::wstring(1, character));
        if (found == bindings.end() && character < 0x20)   // bound as ^D, say
            found = bindings.find(std::wstring{L'^', static_cast<wchar_t>(character + 0x40)});
        return found != bindings.end() ? found->second : L"";
    }

    // Reads characters through the editor's reader until the typed bytes
    // are used up, doing what libedit would with a few of them. Each is
    // recorded in `handed`: a character bound to a function as <its name>,
    // ESC as \e, another control character as ^ and a letter; a function of
    // the program's own that fails, as libedit rings the bell for it, as
    // <bell>. False if the reader said the terminal could not be read.
    static bool Edit(EditLine* editor)
    {
        wchar_t character = 0;
        bool alt = false;   // after ESC: the character is Alt's
        int read = 0;
        while ((read = readCharacter(editor, &character)) == 1) {
            const std::wstring function = BoundTo(character);
            if (!function.empty())
                handed += L"<" + function + L">";
            else if (character == 0x1B)
                handed += L"\\e";
            else if (character < 0x20 || character == 0x7F)
                handed += std::wstring{L'^', static_cast<wchar_t>(character == 0x7F ? L'?' : character + 0x40)};
            else
                handed += character;

            if (alt) {
                alt = false;
            } else if (character == 0x1B) {
                alt = true;
            } else if (functions.count(function)) {
                const unsigned char result = functions[function](editor, character);
                if (result == CC_EOF)
                    return true;
                if (result == CC_ERROR)
                    handed += L"<bell>";
            } else if (function == L"ed-prev-char") {
                cursor -= cursor > 0;
            } else if (function == L"ed-next-char") {
                cursor += cursor < editing.size();
            } else if (function == L"ed-move-to-beg") {
                cursor = 0;
            } else if (function == L"ed-move-to-end") {
                cursor = editing.size();
            } else if (character == 0x7F && cursor > 0) {
                editing.erase(--cursor, 1);
            } else if (character == 0x0B) {   // Ctrl-K
                editing.erase(cursor);
            } else if (function == L"vi-kill-line-prev") {   // Ctrl-U
                editing.erase(0, cursor);
                cursor = 0;
            } else if (character == 0x17) {   // Ctrl-W, words between blanks
                std::size_t start = cursor;
                while (start > 0 && editing[start - 1] == L' ')
                    --start;
                while (start > 0 && editing[start - 1] != L' ')
                    --start;
                editing.erase(start, cursor - start);
                cursor = start;
            } else if (function.empty() && character >= 0x20 && character != 0x7F) {
                editing.insert(cursor++, 1, character);
            }
        }
        return read == 0;
    }

    static inline bool noRoom = false;   // el_winsertstr cannot make room for more

    static int InsertText(EditLine*, const wchar_t* text)
    {
        if (noRoom)
            return -1;
        editing.insert(cursor, text);
        cursor += std::wcslen(text);
        return 0;
    }

    static inline int resized = 0;

    static void Resize(EditLine*) { ++resized; }

    // The terminal's settings (their local modes stand for them all): as
    // they were before a line, and as libedit sets them while it edits one.
    // Each setting the editor makes is noted. The program is the terminal's
    // foreground job unless it is put in the `background`. The editor's
    // signal handlers call these; the tests raise each signal from a read
    // (ReadTerminal), so a handler never runs in the middle of the notes.
    // Told, a setting is said on standard error too, by write(2) alone.
    static constexpr tcflag_t kBefore = 1;
    static constexpr tcflag_t kEditing = 2;
    static inline tcflag_t settings = kBefore;
    static inline std::vector<tcflag_t> settingsSet;
    static inline bool background = false;
    static inline bool tellsSettings = false;   // each setting also said on standard error, as a signal handler may

    static int GetSettings(int, termios* into)
    {
        *into = {};
        into->c_lflag = settings;
        return 0;
    }
    static int SetSettings(int, int, const termios* to)
    {
        if (tellsSettings) {
            const char said[] = {'s', 'e', 't', ' ', static_cast<char>('0' + to->c_lflag % 10), '\n'};
            if (write(STDERR_FILENO, said, sizeof said) < 0)
                return -1;
        }
        settingsSet.push_back(to->c_lflag);
        settings = to->c_lflag;
        return 0;
    }
    static pid_t ForegroundJob(int) { return background ? 2 : 1; }
    static pid_t OwnJob() { return 1; }

    // A system with no memory for what libedit draws, or with no UTF-8
    // locale at all (setlocale refuses each; the rest are the system's own).
    static inline bool noMemoryToDraw = false;
    static inline bool noUtf8Locale = false;

    static FILE* OpenDrawing(char** buffer, std::size_t* size)
    {
        if (noMemoryToDraw) {
            errno = ENOMEM;
            return nullptr;
        }
        return open_memstream(buffer, size);
    }
    static char* SetLocale(int category, const char* locale)
    {
        const std::string before = setlocale(category, nullptr);
        char* const taken = setlocale(category, locale);
        const char* const codeset = taken != nullptr ? nl_langinfo(CODESET) : "";
        const bool utf8 = strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
        if (locale != nullptr && noUtf8Locale && utf8) {
            setlocale(category, before.c_str());
            return nullptr;
        }
        return taken;
    }

    // The terminal's bytes, as a test cuts them into reads; then its end.
    // A read of "<EAGAIN>" says "not now"; one of "<SIGWINCH>" or
    // "<SIGCONT>" is interrupted by that signal; at "<ENOMEM>" memory runs
    // out while the key is read; "<EIO>" fails; at "<DRAWING-ENOMEM>" the read
    // is interrupted and memory runs out as what libedit drew is kept, and at
    // "<END-DRAWING-ENOMEM>" the input ends and it runs out so.
    static ssize_t ReadTerminal(int, void* into, std::size_t size)
    {
        if (terminal.empty())
            return 0;
        if (terminal.front() == "<ENOMEM>") {
            terminal.pop_front();
            throw std::bad_alloc();
        }
        if (terminal.front() == "<DRAWING-ENOMEM>" || terminal.front() == "<END-DRAWING-ENOMEM>") {
            const bool end = terminal.front() == "<END-DRAWING-ENOMEM>";
            terminal.pop_front();
            flushFails = true;
            errno = EINTR;
            return end ? 0 : -1;
        }
        if (terminal.front() == "<EIO>") {
            terminal.pop_front();
            errno = EIO;
            return -1;
        }
        const std::map<std::string, int> signals = {{"<SIGWINCH>", SIGWINCH}, {"<SIGCONT>", SIGCONT},
                                                    {"<SIGINT>", SIGINT},     {"<SIGTERM>", SIGTERM},
                                                    {"<SIGHUP>", SIGHUP},     {"<SIGQUIT>", SIGQUIT},
                                                    {"<SIGTSTP>", SIGTSTP}};
        if (terminal.front() == "<EAGAIN>" || signals.count(terminal.front())) {
            const std::string what = terminal.front();
            terminal.pop_front();
            if (what != "<EAGAIN>")
                raise(signals.at(what));
            errno = what == "<EAGAIN>" ? EAGAIN : EINTR;
            return -1;
        }
        const std::size_t given = std::min(size, terminal.front().size());
        std::memcpy(into, terminal.front().data(), given);
        terminal.front().erase(0, given);
        if (terminal.front().empty())
            terminal.pop_front();
        return static_cast<ssize_t>(given);
    }

    static const LineInfoW* Line(EditLine*)
    {
        info.buffer = editing.c_str();
        info.cursor = editing.c_str() + cursor;
        info.lastchar = editing.c_str() + editing.size();
        return &info;
    }

    static int Cursor(EditLine*, int move)
    {
        cursor += static_cast<std::size_t>(move);
        return static_cast<int>(cursor);
    }

    static void DeleteBefore(EditLine*, int count)
    {
        editing.erase(cursor - static_cast<std::size_t>(count), static_cast<std::size_t>(count));
        cursor -= static_cast<std::size_t>(count);
    }

    // What libedit drew, flushed into memory: where `flushFails`, memory runs
    // out for it, once.
    static inline bool flushFails = false;

    static int Flush(FILE* drawing)
    {
        if (flushFails) {
            flushFails = false;
            errno = ENOMEM;
            return EOF;
        }
        return std::fflush(drawing);
    }

    static HistoryW* HistoryInit() { return RefusedSetUp() ? nullptr : reinterpret_cast<HistoryW*>(&historyObject); }
    static void HistoryEnd(HistoryW*) {}

    static int History(HistoryW*, HistEventW*, int operation, ...)
    {
        va_list arguments;
        va_start(arguments, operation);
        if (operation == H_SETSIZE) {
            if (RefusedSetUp()) {
                va_end(arguments);
                return -1;
            }
            historySize = va_arg(arguments, int);
        }
        if (operation == H_ENTER) {   // as libedit keeps them: the newest `historySize`
            history.emplace_back(va_arg(arguments, const wchar_t*));
            if (historySize >= 0 && history.size() > static_cast<std::size_t>(historySize))
                history.erase(history.begin());
        }
        va_end(arguments);
        return 0;
    }

    static platform::Libedit Calls()
    {
        return {Init, End,        Set,         WideGet,    Get,     Gets,        Line,        Cursor,
                DeleteBefore, InsertText, Resize, HistoryInit, HistoryEnd, History, ReadTerminal, Flush,
                GetSettings, SetSettings, ForegroundJob, OwnJob, OpenDrawing, SetLocale};
    }
};

// ---- Fixture -----------------------------------------------------------------

class LineEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeTerminal::Reset();
        FakeLibedit::Reset();
        setenv("LC_ALL", "C.UTF-8", 1);   // the user's locale, which libedit runs in
        platform::UseLibedit(FakeLibedit::Calls());
        platform::UseSystem(FakeTerminal::System());
    }

    void TearDown() override
    {
        EndStreams();
        platform::UseLibedit(platform::RealLibedit());
        unsetenv("LC_ALL");
    }

    // Ends the streams as the program's exit does.
    static void EndStreams() { platform::UseSystem(FakeTerminal::System()); }

    static bool Show(const std::string& bytes) { return platform::WriteAll(1, bytes.data(), bytes.size()); }

    // One ReadSome of at most `size` bytes.
    static std::string ReadOnce(std::size_t size = 64 * 1024)
    {
        std::vector<char> into(size);
        std::size_t count = 99;
        EXPECT_TRUE(platform::ReadSome(into.data(), size, count));
        return std::string(into.data(), count);
    }

    // Reads until the end of input, `size` bytes asked for at a time.
    static std::string ReadToEnd(std::size_t size = 64 * 1024)
    {
        std::string all;
        for (int i = 0; i < 100000; ++i) {
            const std::string piece = ReadOnce(size);
            EXPECT_LE(piece.size(), size);
            if (piece.empty())
                return all;
            all += piece;
        }
        ADD_FAILURE() << "the input never ended";
        return all;
    }
};

// ---- Where the editor reads and where it does not ----------------------------------

// The program's prompt is the editor's: the screen holds back what follows
// the last line end, and the editor is handed it to draw. Nothing is shown
// twice, and what comes after the answer follows on the screen.
TEST_F(LineEditor, TheUnfinishedLineIsHandedToTheEditorAsItsPromptAndShownOnce)
{
    FakeLibedit::planned = {Line(L"1\n"), Line(L"123\n")};
    ASSERT_TRUE(Show(Cp949Of("메뉴\n선택: ")));
    EXPECT_EQ(FakeTerminal::written[1], "메뉴\n") << "the prompt is the editor's to draw";
    EXPECT_EQ(ReadOnce(), "1\n");
    ASSERT_TRUE(Show(Cp949Of("\n주민번호 부서     ")));   // two prompts, the first answered by typing ahead
    EXPECT_EQ(ReadOnce(), "123\n");
    ASSERT_TRUE(Show(Cp949Of("\n끝\n")));
    EndStreams();

    EXPECT_EQ(FakeLibedit::prompts, (std::vector<std::wstring>{L"선택: ", L"주민번호 부서     "}));
    EXPECT_EQ(FakeTerminal::written[1], "메뉴\n\n\n끝\n");
    EXPECT_EQ(FakeTerminal::reads, 0) << "the editor reads the terminal, not the streams";
}

// An unfinished line the editor never came to draw is shown at exit.
TEST_F(LineEditor, AnUnfinishedLineNoEditorDrewIsShownAtExit)
{
    ASSERT_TRUE(Show(Cp949Of("끝: ")));
    EXPECT_EQ(FakeTerminal::written[1], "");
    EndStreams();
    EXPECT_EQ(FakeTerminal::written[1], "끝: ");
}

// Where libedit refuses the terminal, or its type cannot move the cursor, or
// the system has no memory for what libedit draws or no UTF-8 locale for it
// to run in, the terminal is read as before: its bytes, converted, and the
// prompt shown at once. A terminal libedit cannot redraw on is never handed
// to it: an editor on it would change its settings and throw away what was
// typed ahead.
struct Refusal
{
    const char* name;
    bool refuseInit;
    const char* cursorUp;
    std::size_t initsOnTheTerminal;
    bool noMemoryToDraw = false;
    bool noUtf8Locale = false;
};

class LineEditorRefused : public LineEditor, public testing::WithParamInterface<Refusal>
{
};

TEST_P(LineEditorRefused, TheTerminalIsReadAsBefore)
{
    FakeLibedit::refuseInit = GetParam().refuseInit;
    FakeLibedit::cursorUp = GetParam().cursorUp;
    FakeLibedit::noMemoryToDraw = GetParam().noMemoryToDraw;
    FakeLibedit::noUtf8Locale = GetParam().noUtf8Locale;
    FakeTerminal::typed = {"홍길동 café\n"};
    ASSERT_TRUE(Show(Cp949Of("이름: ")));
    EXPECT_EQ(FakeTerminal::written[1], "이름: ");
    EXPECT_EQ(ReadToEnd(), Cp949Of("홍길동 caf?\n"));
    EXPECT_TRUE(FakeLibedit::prompts.empty());
    std::size_t onTheTerminal = 0;
    for (FILE* in : FakeLibedit::initInputs)
        onTheTerminal += in == stdin;
    EXPECT_EQ(onTheTerminal, GetParam().initsOnTheTerminal);
    EndStreams();
    EXPECT_EQ(FakeLibedit::ended, static_cast<int>(FakeLibedit::initInputs.size()) - GetParam().refuseInit);
}

const Refusal kRefusals[] = {
    {"el_init_refused", true, "\x1b[A", 0},
    {"terminal_type_without_cursor_up", false, nullptr, 0},
    {"terminal_type_with_empty_cursor_up", false, "", 0},
    {.name = "no_memory_for_what_libedit_draws", .refuseInit = false, .cursorUp = "\x1b[A", .initsOnTheTerminal = 0,
     .noMemoryToDraw = true},
    {.name = "no_utf8_locale_on_the_system", .refuseInit = false, .cursorUp = "\x1b[A", .initsOnTheTerminal = 0,
     .noUtf8Locale = true},
};

INSTANTIATE_TEST_SUITE_P(Refusals, LineEditorRefused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// libedit may refuse any part of the editor's set-up: a binding, a function
// of the program's own, the prompt, the history. Then no editor is used,
// rather than one with a key that would do what libedit's own does, and the
// terminal is read as before. Each part is refused in turn.
TEST_F(LineEditor, AnyPartOfTheSetUpRefusedLeavesTheTerminalToEditLines)
{
    FakeLibedit::planned = {Line(L"1\n")};
    EXPECT_EQ(ReadOnce(), "1\n");   // the editor is opened, its set-up whole
    const int setUps = FakeLibedit::setUps;
    ASSERT_GT(setUps, 0);
    EndStreams();
    for (int refused = 0; refused < setUps; ++refused) {
        SCOPED_TRACE("set-up call " + std::to_string(refused) + " refused");
        FakeTerminal::Reset();
        FakeLibedit::Reset();
        FakeLibedit::refuseSetUp = refused;
        FakeTerminal::typed = {"홍길동\n"};
        EXPECT_EQ(ReadToEnd(), Cp949Of("홍길동\n"));
        EXPECT_TRUE(FakeLibedit::prompts.empty());
        EndStreams();
        EXPECT_EQ(FakeLibedit::ended, static_cast<int>(FakeLibedit::initInputs.size())) << "the editor refused is ended";
    }
}

// Only where standard input and standard output are both the terminal: a
// pipe or a file at either gets no editor, nor does standard error's
// terminal stand in for standard output's. Input is read as before.
class LineEditorNotOnPipes : public LineEditor, public testing::WithParamInterface<std::array<bool, 3>>
{
};

TEST_P(LineEditorNotOnPipes, TheEditorIsNeverOpened)
{
    FakeTerminal::terminal = GetParam();
    FakeTerminal::typed = {GetParam()[0] ? std::string("홍길동\n") : Cp949Of("홍길동\n")};
    ASSERT_TRUE(Show(Cp949Of("이름: ")));
    EXPECT_EQ(ReadToEnd(), Cp949Of("홍길동\n"));
    EXPECT_TRUE(FakeLibedit::initInputs.empty());
    EXPECT_TRUE(FakeLibedit::prompts.empty());
}

INSTANTIATE_TEST_SUITE_P(Streams, LineEditorNotOnPipes,
                         testing::Values(std::array<bool, 3>{true, false, true}, std::array<bool, 3>{true, false, false},
                                         std::array<bool, 3>{false, true, true}, std::array<bool, 3>{false, false, false}));

// ---- What the editor gives ---------------------------------------------------

// A line longer than the caller's buffer arrives whole, in pieces; the
// editor is not asked again until it is used up.
class LineEditorLongLine : public LineEditor, public testing::WithParamInterface<std::size_t>
{
};

TEST_P(LineEditorLongLine, ArrivesWholeInPieces)
{
    std::wstring name;
    std::string cp949;
    for (int i = 0; i < 10000; ++i) {
        name += i % 2 ? L"뷁" : L"가";
        cp949 += Cp949Of(i % 2 ? "뷁" : "가");
    }
    FakeLibedit::planned = {Line(name + L"\n"), EndOfInput()};
    EXPECT_EQ(ReadToEnd(GetParam()), cp949 + "\n");
    EXPECT_EQ(FakeLibedit::prompts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Room, LineEditorLongLine, testing::Values(4, 5, 7, 4096, 64 * 1024));

// What the editor gives is converted as typed text always was: a character
// CP949 lacks is one '?'.
TEST_F(LineEditor, CharactersCp949LacksArriveAsOneQuestionMarkEach)
{
    // The first characters of three and four bytes of UTF-8, and one beyond
    // Unicode, with the last of two and three bytes before them.
    const std::wstring edges = {L'a', 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, 0x110000, L'b', L'\n'};
    FakeLibedit::planned = {Line(L"café\U0001F600 뷁\n"), Line(edges), EndOfInput()};
    EXPECT_EQ(ReadToEnd(), Cp949Of("caf?? 뷁\na??????b\n"));
}

// CP949's own characters beyond Hangul, of two bytes of UTF-8, arrive as
// CP949.
TEST_F(LineEditor, CharactersOfTwoBytesCp949HasArriveAsCp949)
{
    FakeLibedit::planned = {Line(L"°±·×\n")};
    EXPECT_EQ(ReadOnce(), "\xA1\xC6\xA1\xBE\xA1\xA4\xA1\xBF\n");
}

// The end of input (Ctrl-D on an empty line) is final: the editor is not
// asked again, though errno still says EINTR from a read that a signal
// interrupted earlier (libedit leaves errno as it finds it at the end).
TEST_F(LineEditor, EndOfInputIsFinal)
{
    Planned endAfterASignal = EndOfInput();
    endAfterASignal.error = EINTR;
    FakeLibedit::planned = {Line(L"5"), endAfterASignal};
    EXPECT_EQ(ReadOnce(), "5");
    EXPECT_EQ(ReadOnce(), "");
    EXPECT_EQ(ReadOnce(), "");
    EXPECT_EQ(FakeLibedit::prompts.size(), 2u);
}

// Ctrl-D at the first prompt: no line was ever given.
TEST_F(LineEditor, EndOfInputBeforeAnyLineGivesNothing)
{
    FakeLibedit::planned = {EndOfInput()};
    EXPECT_EQ(ReadOnce(), "");
    EXPECT_EQ(ReadOnce(), "");
    EXPECT_EQ(FakeLibedit::prompts.size(), 1u);
}

// A read that fails is a failure with the system's reason, not the end of
// input; one interrupted by a signal is asked again.
TEST_F(LineEditor, FailedReadIsAFailureWithItsReason)
{
    FakeLibedit::planned = {Failure(EINTR), Failure(EIO)};
    std::array<char, 16> into;
    std::size_t count = 99;
    errno = 0;
    EXPECT_FALSE(platform::ReadSome(into.data(), into.size(), count));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(FakeLibedit::prompts.size(), 2u);
}

// A terminal that cannot be read while a key is read: a failure with its
// reason, which the drawing of the line after it leaves as it was, though
// the terminal said "not now" to it first.
TEST_F(LineEditor, FailedReadOfAKeyIsAFailureWithItsReason)
{
    FakeLibedit::draws = true;
    FakeLibedit::planned = {Typed({"가", "<EIO>", "나"})};
    FakeTerminal::notNow = true;
    std::array<char, 16> into;
    std::size_t count = 99;
    errno = 0;
    EXPECT_FALSE(platform::ReadSome(into.data(), into.size(), count));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(FakeTerminal::written[1], "가") << "the line as it stood, drawn";
    EXPECT_EQ(FakeTerminal::polls, 1);
}

// The signals are the editor's only while a line is read: between lines,
// each is as it was before, here each signal's default.
TEST_F(LineEditor, SignalsAreAsTheyWereBetweenLines)
{
    const int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGTTOU};
    std::map<int, struct sigaction> saved;
    for (int signal : handled) {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(signal, &byDefault, &saved[signal]);
    }
    FakeLibedit::planned = {Typed({"가"})};
    EXPECT_EQ(ReadOnce(), Cp949Of("가\n"));
    for (int signal : handled) {
        struct sigaction now = {};
        sigaction(signal, &saved[signal], &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signal;
    }
}

// Memory that runs out while a key is read, or as what libedit drew is kept
// before a key or after the line, is no failure of the terminal: libedit is
// told the terminal cannot be read, so that it puts the terminal back, and
// then the program is told memory ran out. The next line is read as ever.
class LineEditorOutOfMemory : public LineEditor, public testing::WithParamInterface<const char*>
{
};

TEST_P(LineEditorOutOfMemory, IsSaidSoAndTheNextLineIsRead)
{
    FakeLibedit::planned = {Typed({"가", GetParam(), "나"}), Typed({"다"})};
    std::array<char, 16> into;
    std::size_t count = 99;
    EXPECT_THROW(platform::ReadSome(into.data(), into.size(), count), std::bad_alloc);
    EXPECT_EQ(ReadOnce(), Cp949Of("다\n"));
}

INSTANTIATE_TEST_SUITE_P(Where, LineEditorOutOfMemory,
                         testing::Values("<ENOMEM>", "<DRAWING-ENOMEM>", "<END-DRAWING-ENOMEM>"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             const std::string where = info.param;
                             return where == "<ENOMEM>" ? "reading_a_key"
                                    : where == "<DRAWING-ENOMEM>" ? "keeping_the_drawing_before_a_key"
                                                                  : "keeping_the_drawing_after_the_line";
                         });

// Memory that runs out as the search's prompt is made: libedit draws the
// plain prompt meanwhile, and at the next key the program is told memory
// ran out. The next line is read as ever.
TEST_F(LineEditor, MemoryRunningOutForTheSearchPromptIsSaidSo)
{
    FakeLibedit::planned = {Line(L"영업\n"), Typed({"\x12영"}), Typed({"다"}), Typed({"라"})};
    ReadOnce();
    EXPECT_EQ(ReadOnce(), Cp949Of("영업\n")) << "the line as the search left it";
    allocationsUntilRefusal = 0;   // the next one (refused_memory.h)
    const std::wstring prompt = FakeLibedit::prompt(FakeLibedit::Editor());
    allocationsUntilRefusal = -1;
    EXPECT_EQ(prompt, L"");
    std::array<char, 16> into;
    std::size_t count = 99;
    EXPECT_THROW(platform::ReadSome(into.data(), into.size(), count), std::bad_alloc);
    EXPECT_EQ(ReadOnce(), Cp949Of("라\n"));
}

// libedit reads in the user's character set; the program runs in "C".
TEST_F(LineEditor, LibeditRunsInTheUsersCharacterSetAndTheProgramInC)
{
    FakeLibedit::planned = {Line(L"1\n")};
    EXPECT_EQ(ReadOnce(), "1\n");
    EXPECT_EQ(FakeLibedit::codesets, std::vector<std::string>{"UTF-8"});
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

// Lines with something in them are kept for Up, without their line end, and
// handed to libedit's history too (its Alt-P searches it); an answer the same
// as the one before it is kept once.
TEST_F(LineEditor, LinesTypedAreKeptForUp)
{
    FakeLibedit::planned = {Line(L"영업\n"), Line(L"\n"), Line(L"홍길동\n"), Line(L"홍길동\n"), Line(L"영업"),
                            Typed({"\x1b[A\x1b[A\x1b[A"}), EndOfInput()};
    ReadToEnd();
    EXPECT_EQ(FakeLibedit::history, (std::vector<std::wstring>{L"영업", L"홍길동", L"영업"}));
    EXPECT_EQ(FakeLibedit::libeditHistory, reinterpret_cast<HistoryW*>(&FakeLibedit::historyObject))
        << "the history libedit's own keys search";
}

// A line longer than the screen's buffer (a name of 30,000 syllables in the
// table) is no prompt: it is shown whole, in order, while the unfinished
// line after it is held back for the editor.
TEST_F(LineEditor, LineLongerThanTheScreenBufferIsShownWholeWhileTheLastLineIsHeld)
{
    FakeLibedit::planned = {Line(L"2\n")};
    ASSERT_TRUE(Show(Cp949Of("선택: ")));
    EXPECT_EQ(ReadOnce(), "2\n");   // the editor is opened and holds the last line
    std::string name, shown;
    for (int i = 0; i < 30000; ++i) {
        name += Cp949Of(i % 2 ? "뷁" : "가");
        shown += i % 2 ? "뷁" : "가";
    }
    ASSERT_TRUE(Show(name + "\n" + Cp949Of("선택: ")));
    EXPECT_TRUE(FakeTerminal::written[1] == shown + "\n") << "the long line whole, the prompt held";
    EndStreams();
    EXPECT_TRUE(FakeTerminal::written[1] == shown + "\n선택: ");
}

// Up reaches the last 1,000 answers of the run, as the README says: Up
// pressed once more than that stays on the oldest kept. libedit's history
// keeps as many.
TEST_F(LineEditor, TheLast1000AnswersAreKeptForUp)
{
    for (int i = 0; i < 1001; ++i)
        FakeLibedit::planned.push_back(Line(std::to_wstring(i) + L"\n"));
    std::string up;
    for (int i = 0; i < 1001; ++i)
        up += "\x1b[A";
    FakeLibedit::planned.push_back(Typed({up}));
    for (int i = 0; i < 1001; ++i)
        ReadOnce();
    ASSERT_EQ(FakeLibedit::history.size(), 1000u);
    EXPECT_EQ(FakeLibedit::history.front(), L"1");
    EXPECT_EQ(FakeLibedit::history.back(), L"1000");
    EXPECT_EQ(ReadOnce(), "1\n");
}

// Ctrl-D ends the input on an empty line only; elsewhere it deletes the
// character under the cursor, and at the end of a line it does nothing.
struct CtrlD
{
    const char* name;
    std::wstring line;
    std::size_t cursor;
    unsigned char result;
    std::wstring after;
};

class LineEditorCtrlD : public LineEditor, public testing::WithParamInterface<CtrlD>
{
};

TEST_P(LineEditorCtrlD, EndsOnlyAnEmptyLine)
{
    FakeLibedit::planned = {Line(L"\n")};
    ReadOnce();   // the editor is opened
    ASSERT_EQ(FakeLibedit::bindings[L"^D"], L"employees-end-or-delete");
    const auto ctrlD = FakeLibedit::functions[L"employees-end-or-delete"];
    ASSERT_NE(ctrlD, nullptr);
    FakeLibedit::editing = GetParam().line;
    FakeLibedit::cursor = GetParam().cursor;
    EXPECT_EQ(ctrlD(FakeLibedit::Editor(), 4), GetParam().result);
    EXPECT_EQ(FakeLibedit::editing, GetParam().after);
}

const CtrlD kCtrlD[] = {
    {"empty_line_ends_the_input", L"", 0, CC_EOF, L""},
    {"inside_a_line_deletes_under_the_cursor", L"홍길X동", 2, CC_REFRESH, L"홍길동"},
    {"at_the_start_of_a_line_deletes_under_the_cursor", L"X홍길동", 0, CC_REFRESH, L"홍길동"},
    {"at_the_end_of_a_line_does_nothing", L"홍길동", 3, CC_ERROR, L"홍길동"},
};

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorCtrlD, testing::ValuesIn(kCtrlD),
                         [](const testing::TestParamInfo<CtrlD>& info) { return std::string(info.param.name); });

// ---- Keys typed -------------------------------------------------------------------
// What libedit is handed for the bytes a terminal sends: each sequence
// whole, however the reads cut it; a sequence no key has, nothing.

// UTF-8 of wide characters (code points, as glibc's wchar_t holds).
std::string Utf8Of(const std::wstring& text)
{
    std::string utf8;
    for (wchar_t character : text) {
        const auto code = static_cast<unsigned long>(character);
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        } else {
            utf8 += {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (code & 0x3F))};
        }
    }
    return utf8;
}

// `bytes` cut into two reads at each place in turn, and once whole.
std::vector<std::vector<std::string>> EveryCut(const std::string& bytes)
{
    std::vector<std::vector<std::string>> cuts{{bytes}};
    for (std::size_t at = 1; at < bytes.size(); ++at)
        cuts.push_back({bytes.substr(0, at), bytes.substr(at)});
    return cuts;
}

struct Handing
{
    const char* name;
    std::string typed;
    std::wstring handed;   // as FakeLibedit::Edit records it
    std::wstring line;     // what the line holds when the bytes are used up
};

// A table of keys on the terminal `Fixture` stages.
template <typename Fixture>
class Handed : public Fixture, public testing::WithParamInterface<Handing>
{
protected:
    void CheckEveryCut()
    {
        const Handing& handing = this->GetParam();
        for (const auto& reads : EveryCut(handing.typed)) {
            FakeLibedit::Reset();
            FakeLibedit::planned = {Typed(reads)};
            EXPECT_EQ(Fixture::ReadOnce(), Cp949Of(Utf8Of(handing.line)) + "\n")
                << "cut after " << reads.front().size() << " bytes";
            EXPECT_EQ(FakeLibedit::handed, handing.handed) << "cut after " << reads.front().size() << " bytes";
            Fixture::EndStreams();
        }
    }
};

class LineEditorKeys : public Handed<LineEditor>
{
};

TEST_P(LineEditorKeys, AreHandedWholeHoweverTheReadsCutThem)
{
    CheckEveryCut();
}

const Handing kHandings[] = {
    {"home_vt220", "나다\x1b[1~가", L"나다<ed-move-to-beg>가", L"가나다"},
    {"home_rxvt", "나다\x1b[7~가", L"나다<ed-move-to-beg>가", L"가나다"},
    {"home_single_shift", "나다\x1bOH가", L"나다<ed-move-to-beg>가", L"가나다"},
    {"ctrl_left", "가\x1b[1;5D", L"가<ed-prev-word>", L"가"},
    {"ctrl_left_rxvt", "가\x1bOd", L"가<ed-prev-word>", L"가"},
    {"left_is_not_ctrl_left", "가나\x1b[DZ", L"가나<ed-prev-char>Z", L"가Z나"},
    {"shift_left_is_left", "가나\x1b[1;2DZ", L"가나<ed-prev-char>Z", L"가Z나"},
    {"alt_and_meta_left_and_right_move_by_words", "가\x1b[1;3D\x1b[1;9D\x1b[1;3C\x1b[1;9C",
     L"가<ed-prev-word><ed-prev-word><em-next-word><em-next-word>", L"가"},
    {"delete", "가\x1b[3~", L"가<ed-delete-next-char>", L"가"},
    // A key of the program's own that can do nothing rings the bell.
    {"page_up_with_no_answer_before_rings_the_bell", "\x1b[5~", L"<ed-unassigned>", L""},
    // Sequences no key has, parameters and all: nothing of them is typed.
    {"unknown_with_parameters", "가\x1b[15;5~\x1b[99;99z\x1b[2~나", L"가나", L"가나"},
    {"function_keys", "가\x1bOP\x1b[24~나", L"가나", L"가나"},
    // ESC and a character: Alt, as libedit's emacs keys have it.
    {"escape_then_a_character", "가\x1b" "b", L"가\\eb", L"가"},
    // Alt-Backspace is the program's own, as Ctrl-W is.
    {"alt_backspace", "가\x1b\x7f", L"가<employees-show>", L""},
    // A key that ends a search has the line drawn again first, with the
    // usual prompt, then does what it does.
    {"a_key_that_ends_a_search_draws_the_line_first", "가\x12" "a\x1b[F",
     L"가<employees-show><employees-show><employees-show><ed-move-to-end>", L"가"},
    // What no one types: the codes' own characters.
    {"c1_control_character_typed", "가\xc2\x80나", L"가나", L"가나"},
};

INSTANTIATE_TEST_SUITE_P(Typed, LineEditorKeys, testing::ValuesIn(kHandings),
                         [](const testing::TestParamInfo<Handing>& info) { return std::string(info.param.name); });

// A line libedit cannot make room for, as a key of the program's own puts
// it in place (memory ran out as the line grew): the bell rings, and the
// line stays as it was.
TEST_F(LineEditor, ALineLibeditHasNoRoomForRingsTheBell)
{
    FakeLibedit::planned = {Typed({"가나\x15\x19"})};
    FakeLibedit::noRoom = true;
    EXPECT_EQ(ReadOnce(), "\n");
    EXPECT_EQ(FakeLibedit::handed, L"가나<employees-show><employees-show><bell>");
}

// A terminal set to non-blocking says "not now": the editor waits for it.
// A signal between two keys: the window's new size is taken, and the line
// drawn again, as after the program is continued; nothing is typed.
struct Interrupted
{
    const char* name;
    std::string between;
    std::wstring handed;
    int polls;
    int resized;
};

class LineEditorInterrupted : public LineEditor, public testing::WithParamInterface<Interrupted>
{
};

TEST_P(LineEditorInterrupted, GoesOnWithTheLine)
{
    FakeLibedit::planned = {Typed({"가", GetParam().between, "나"})};
    EXPECT_EQ(ReadOnce(), Cp949Of("가나\n"));
    EXPECT_EQ(FakeLibedit::handed, GetParam().handed);
    EXPECT_EQ(FakeTerminal::polls, GetParam().polls);
    EXPECT_EQ(FakeLibedit::resized, GetParam().resized);
}

const Interrupted kInterruptions[] = {
    {"not_now", "<EAGAIN>", L"가나", 1, 0},
    {"window_resized", "<SIGWINCH>", L"가<ed-redisplay>나", 0, 1},
    {"continued", "<SIGCONT>", L"가<ed-redisplay>나", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Reads, LineEditorInterrupted, testing::ValuesIn(kInterruptions),
                         [](const testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.name); });

// Ctrl-C, kill, a hang-up or Ctrl-\ while a line is read: the terminal is
// set as it was before the line, and the program ends by that same signal,
// as it would without the editor. (A handler that never ended it would be
// ended by the alarm, and fail.)
struct Ending
{
    const char* name;
    int signal;
};

class LineEditorEnded : public LineEditor, public testing::WithParamInterface<Ending>
{
};

TEST_P(LineEditorEnded, ByTheSignalWithTheTerminalSetAsBefore)
{
    FakeLibedit::planned = {Typed({"가", std::string("<SIG") + GetParam().name + ">", "나"})};
    FakeLibedit::tellsSettings = true;
    EXPECT_EXIT(
        {
            const rlimit noCore{};   // Ctrl-\ leaves no core behind
            setrlimit(RLIMIT_CORE, &noCore);
            alarm(10);
            ReadOnce();
        },
        testing::KilledBySignal(GetParam().signal), "^set " + std::to_string(FakeLibedit::kBefore) + "\n$");
}

INSTANTIATE_TEST_SUITE_P(Signals, LineEditorEnded,
                         testing::Values(Ending{"INT", SIGINT}, Ending{"TERM", SIGTERM}, Ending{"HUP", SIGHUP},
                                         Ending{"QUIT", SIGQUIT}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Ctrl-Z while a line is read: the terminal is set as it was before the
// line and then the program stops; continued (fg), the terminal is set for
// editing again, and the line drawn again and read on. Twice in one line.
// The program is a child process in a job of its own: the system ignores a
// stop signal in a job that no shell could continue (an orphaned process
// group), as the test program's own may be.
TEST_F(LineEditor, CtrlZStopsWithTheTerminalAsBeforeAndFgGoesOnWithTheLine)
{
    FakeLibedit::planned = {Typed({"가", "<SIGTSTP>", "나", "<SIGTSTP>", "다"})};
    FakeLibedit::tellsSettings = true;
    int said[2];
    ASSERT_EQ(pipe2(said, O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t child = fork();
    if (child == 0) {
        int status = 3;
        try {
            if (setpgid(0, 0) == 0 && dup2(said[1], STDERR_FILENO) == STDERR_FILENO) {
                alarm(10);   // a stop that never comes, or a line never read on, fails
                status = ReadOnce() == Cp949Of("가나다\n")
                                 && FakeLibedit::handed == L"가<ed-redisplay>나<ed-redisplay>다"
                             ? 0
                             : 1;
            }
        } catch (...) {
            status = 2;
        }
        _exit(status);   // never the rest of the tests
    }
    close(said[1]);
    // What the child has said of the terminal's settings since asked last.
    const auto settingsSaid = [&said] {
        std::string settings;
        char piece[64];
        for (ssize_t got; (got = read(said[0], piece, sizeof piece)) > 0;)
            settings.append(piece, static_cast<std::size_t>(got));
        return settings;
    };
    const std::string before = "set " + std::to_string(FakeLibedit::kBefore) + "\n";
    const std::string editing = "set " + std::to_string(FakeLibedit::kEditing) + "\n";
    int status = 0;
    for (int stop = 1; child > 0 && stop <= 3; ++stop) {
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        if (!WIFSTOPPED(status))
            break;
        if (stop == 3) {   // stopped once too often: it is ended, not left stopped
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "stopped a third time";
            break;
        }
        EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
        EXPECT_EQ(settingsSaid(), stop == 1 ? before : editing + before)
            << "the terminal as it was before the line, by stop " << stop;
        kill(child, SIGCONT);
    }
    EXPECT_TRUE(child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "stopped twice and the line read on: status " << status;
    EXPECT_EQ(settingsSaid(), editing);
    close(said[0]);
}

// Continued in the foreground (fg), the editor sets the terminal as libedit
// had it for the line; continued in the background (bg), it leaves the
// terminal alone: setting it from there would stop the program again. Either
// way the line is drawn again.
TEST_F(LineEditor, ContinuedTakesTheTerminalAgainOnlyInTheForeground)
{
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "continued in the background" : "continued in the foreground");
        FakeLibedit::planned = {Typed({"가", "<SIGCONT>", "나"})};
        FakeLibedit::background = background;
        FakeLibedit::settingsSet.clear();
        EXPECT_EQ(ReadOnce(), Cp949Of("가나\n"));
        EXPECT_EQ(FakeLibedit::handed, L"가<ed-redisplay>나");
        EXPECT_EQ(FakeLibedit::settingsSet,
                  background ? std::vector<tcflag_t>{} : std::vector<tcflag_t>{FakeLibedit::kEditing});
    }
}

// A line typed key by key, and what it holds when Enter is pressed.
struct TypedLine
{
    const char* name;
    std::string typed;
    std::wstring line;
};

class LineEditorTyped : public LineEditor, public testing::WithParamInterface<TypedLine>
{
};

TEST_P(LineEditorTyped, HoldsWhatTheKeysMadeOfIt)
{
    FakeLibedit::planned = {Typed({GetParam().typed})};
    EXPECT_EQ(ReadOnce(), Cp949Of(Utf8Of(GetParam().line)) + "\n");
    EXPECT_EQ(FakeLibedit::handed.find(L"<bell>"), std::wstring::npos) << "a line put in place is drawn, no bell";
}

std::string NameOf(const testing::TestParamInfo<TypedLine>& info) { return info.param.name; }

// Undo takes back one change at a time: a run of characters typed is one,
// Backspace another; moving the cursor is none. Ctrl-_ and Ctrl-X Ctrl-U
// alike.
const TypedLine kUndoings[] = {
    {"a_run_typed_is_one_change", "가나다\x1f", L""},
    {"backspace_then_typing", "가나\x7f다\x1f", L"가"},
    {"backspace_then_typing_twice", "가나\x7f다\x1f\x1f", L"가나"},
    {"ctrl_x_ctrl_u", "가나\x7f다\x18\x15\x18\x15", L"가나"},
    {"cursor_moves_are_no_change", "가나\x1b[D\x1b[D다\x1f", L"가나"},
    {"nothing_to_undo", "\x1f가", L"가"},
};

INSTANTIATE_TEST_SUITE_P(Undo, LineEditorTyped, testing::ValuesIn(kUndoings), NameOf);

// Ctrl-Y pastes what the last cutting key cut, whatever was erased after
// it; cuts in a row are pasted together.
const TypedLine kCuts[] = {
    {"cut_to_the_end_then_backspace", "가나다\x1b[D\x1b[D\x0b\x7f\x19", L"나다"},
    {"cuts_in_a_row_together", "가나 다라\x17\x17\x19", L"가나 다라"},
    {"a_cut_after_a_move_alone", "가나다라\x1b[D\x1b[D\x0b\x1b[H\x0b\x19", L"가나"},
    {"the_whole_line", "가나\x15다\x19", L"다가나"},
    {"nothing_cut", "\x19가", L"가"},
    {"ctrl_w_cuts_back_to_a_blank", "가나 다/라\x17\x17\x19\x1b[H\x19", L"가나 다/라가나 다/라"},
    {"ctrl_u_cuts_what_is_before_the_cursor", "가나다\x1b[D\x15\x1b[F\x19", L"다가나"},
};

INSTANTIATE_TEST_SUITE_P(CutAndPaste, LineEditorTyped, testing::ValuesIn(kCuts), NameOf);

// Ctrl-R finds the newest earlier answer that has what is typed, Hangul as
// ASCII; Ctrl-R again an older one; Ctrl-G gives up; the prompt says what is
// searched for.
struct Searching
{
    const char* name;
    std::string typed;
    std::wstring line;
    std::wstring lastPrompt;   // the prompt as the search left it
};

class LineEditorSearch : public LineEditor, public testing::WithParamInterface<Searching>
{
};

TEST_P(LineEditorSearch, FindsEarlierAnswers)
{
    FakeLibedit::planned = {Line(L"홍길동\n"), Line(L"영업\n"), Line(L"홍길순\n"), Typed({GetParam().typed})};
    for (int i = 0; i < 3; ++i)
        ReadOnce();
    EXPECT_EQ(ReadOnce(), Cp949Of(Utf8Of(GetParam().line)) + "\n");
    EXPECT_EQ(FakeLibedit::prompt(FakeLibedit::Editor()), GetParam().lastPrompt);
    EXPECT_EQ(FakeLibedit::handed.find(L"<bell>"), std::wstring::npos) << "a line put in place is drawn, no bell";
}

const Searching kSearches[] = {
    {"newest_answer_with_the_text", "\x12길", L"홍길순", L"(reverse-i-search)`길': "},
    {"ctrl_r_again_goes_older", "\x12길\x12", L"홍길동", L"(reverse-i-search)`길': "},
    {"narrowed_as_typed", "\x12길동", L"홍길동", L"(reverse-i-search)`길동': "},
    {"no_answer_has_it", "\x12뷁", L"", L"(failed reverse-i-search)`뷁': "},
    {"ctrl_g_gives_up", "가\x12영\x07", L"가", L""},
    {"enter_ends_it_on_the_answer", "\x12영\r", L"영업", L""},
    {"backspace_takes_back_ctrl_r", "\x12길\x12\x7f", L"홍길순", L"(reverse-i-search)`길': "},
    {"backspace_takes_back_a_character", "\x12길동\x7f", L"홍길순", L"(reverse-i-search)`길': "},
    // Back to the answer that was shown, not the newest that has the text.
    {"backspace_goes_back_to_the_answer_shown", "\x12길\x12동\x7f", L"홍길동", L"(reverse-i-search)`길': "},
    {"backspace_with_nothing_to_take_back", "가\x12\x7f", L"가", L"(reverse-i-search)`': "},
    {"an_editing_key_ends_it_on_the_answer", "\x12영\x1b[F나", L"영업나", L""},
};

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorSearch, testing::ValuesIn(kSearches),
                         [](const testing::TestParamInfo<Searching>& info) { return std::string(info.param.name); });

// ---- A CP949 terminal -------------------------------------------------------------
// A terminal whose locale says CP949 (ko_KR.EUC-KR) sends and shows CP949
// bytes: the editor reads whole characters from them, the extended
// syllables EUC-KR lacks included, and what it draws reaches the terminal
// as CP949. libedit itself runs in a UTF-8 character set all the same.

class LineEditorCp949 : public LineEditor
{
protected:
    void SetUp() override
    {
        LineEditor::SetUp();
        setenv("LC_ALL", "ko_KR.EUC-KR", 1);
        FakeTerminal::codeset = "EUC-KR";
    }
};

// CP949 keys cut at every byte, and what the line holds: Backspace and the
// arrows take whole syllables (똠 is 8C 63, its trail byte a letter); a lead byte an escape sequence follows is
// half a character, and is dropped with no harm to the key after it; bytes
// CP949 never uses are dropped.
const Handing kCp949Handings[] = {
    {"extended_syllables_whole", "\x8c\x63\xc1\x64\x94\xee", L"똠햏뷁", L"똠햏뷁"},
    {"backspace_over_an_extended_syllable", "\xb0\xa1\x8c\x63\x7f" "Z", L"가똠^?Z", L"가Z"},
    {"left_between_syllables", "\xb0\xa1\xb3\xaa\x1b[DZ", L"가나<ed-prev-char>Z", L"가Z나"},
    {"lead_byte_before_a_sequence", "\xb0\xa1\xb3\x1b[DZ", L"가<ed-prev-char>Z", L"Z가"},
    {"lead_byte_before_ascii", "\xb0\xa1\xb3" "!", L"가!", L"가!"},
    {"bytes_cp949_never_uses", "\x80\xb0\xa1\xff", L"가", L"가"},
    {"alt_b", "\xb0\xa1\x1b" "b", L"가\\eb", L"가"},
};

class LineEditorCp949Keys : public Handed<LineEditorCp949>
{
};

TEST_P(LineEditorCp949Keys, AreHandedWholeCharactersHoweverTheReadsCutThem)
{
    CheckEveryCut();
}

INSTANTIATE_TEST_SUITE_P(Typed, LineEditorCp949Keys, testing::ValuesIn(kCp949Handings),
                         [](const testing::TestParamInfo<Handing>& info) { return std::string(info.param.name); });

// The prompt is the program's CP949, handed to libedit as characters, and
// what libedit draws reaches the terminal as CP949 again, never as UTF-8.
TEST_F(LineEditorCp949, WhatTheEditorDrawsReachesTheTerminalAsCp949)
{
    FakeLibedit::draws = true;
    FakeLibedit::planned = {Typed({"\x8c\x63\xb0\xa1"})};
    ASSERT_TRUE(Show(Cp949Of("메뉴\n이름     ")));
    EXPECT_EQ(ReadOnce(), Cp949Of("똠가\n"));
    EXPECT_EQ(FakeLibedit::prompts, std::vector<std::wstring>{L"이름     "});
    EXPECT_EQ(FakeTerminal::written[1], Cp949Of("메뉴\n이름     똠가\n"));
    EXPECT_EQ(FakeLibedit::codesets, std::vector<std::string>{"UTF-8"});
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

// What libedit draws at once can be longer than the converter's buffer,
// which then ends inside a character wherever the prompt puts it: the
// character is drawn whole all the same.
TEST_F(LineEditorCp949, ADrawingLongerThanTheConvertersBufferArrivesWhole)
{
    std::string typed, line;
    for (int i = 0; i < 2000; ++i) {
        typed += "\xb0\xa1";
        line += Cp949Of("가");
    }
    for (const std::string prompt : {"a", "ab", "abc"}) {
        SetUp();
        FakeLibedit::draws = true;
        FakeLibedit::planned = {Typed({typed}), EndOfInput()};
        ASSERT_TRUE(Show(prompt));
        EXPECT_TRUE(ReadToEnd() == line + "\n");
        EXPECT_TRUE(FakeTerminal::written[1] == prompt + line + "\n") << "after the prompt " << prompt;
        TearDown();
    }
}

// Each prompt is the unfinished line since the last answer, and no more.
TEST_F(LineEditorCp949, EachPromptIsTheLineShownSinceTheAnswerBefore)
{
    FakeLibedit::planned = {Typed({"\xb0\xa1"}), Typed({"3"})};
    ASSERT_TRUE(Show(Cp949Of("이름     ")));
    EXPECT_EQ(ReadOnce(), Cp949Of("가\n"));
    ASSERT_TRUE(Show(Cp949Of("호봉     ")));
    EXPECT_EQ(ReadOnce(), "3\n");
    EXPECT_EQ(FakeLibedit::prompts, (std::vector<std::wstring>{L"이름     ", L"호봉     "}));
}

// Without a converter to CP949 (musl has none) no editor can be had: the
// terminal edits lines itself, and its bytes pass as they are.
TEST_F(LineEditorCp949, WithoutAConverterTheTerminalEditsLinesItself)
{
    FakeTerminal::noneToCp949 = true;
    FakeTerminal::typed = {Cp949Of("홍길동") + "\x1b[D\n"};
    ASSERT_TRUE(Show(Cp949Of("이름: ")));
    EXPECT_EQ(FakeTerminal::written[1], Cp949Of("이름: "));
    EXPECT_EQ(ReadToEnd(), Cp949Of("홍길동\n"));
    EXPECT_TRUE(FakeLibedit::initInputs.empty());
}

// Where libedit is refused, the terminal edits lines itself: its bytes pass
// as they are, without the sequences of keys it has no use for.
TEST_F(LineEditorCp949, RefusedTheTerminalEditsLinesAndItsBytesPass)
{
    FakeLibedit::refuseInit = true;
    FakeTerminal::typed = {Cp949Of("홍길동뷁") + "\x1b[D\n"};
    ASSERT_TRUE(Show(Cp949Of("이름: ")));
    EXPECT_EQ(FakeTerminal::written[1], Cp949Of("이름: "));
    EXPECT_EQ(ReadToEnd(), Cp949Of("홍길동뷁\n"));
}

// libedit measures what it draws in the user's own UTF-8 locale, where
// Korean's symbols (°, ±, ×) take two columns, not in another that has
// them take one.
TEST_F(LineEditor, LibeditRunsInTheUsersOwnUtf8Locale)
{
    if (setlocale(LC_CTYPE, "ko_KR.UTF-8") == nullptr)
        GTEST_SKIP() << "the locale ko_KR.UTF-8 is missing (localedef -i ko_KR -f UTF-8 ko_KR.UTF-8)";
    setlocale(LC_CTYPE, "C");
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    FakeLibedit::planned = {Typed({"가"})};
    EXPECT_EQ(ReadOnce(), Cp949Of("가\n"));
    EXPECT_EQ(FakeLibedit::locales, std::vector<std::string>{"ko_KR.UTF-8"});
}

// A terminal whose locale nobody set is taken as UTF-8, and libedit needs
// a UTF-8 character set to edit it in: it takes one the system has.
TEST_F(LineEditor, WithNoLocaleSetLibeditStillRunsInUtf8)
{
    std::map<std::string, std::string> saved;   // the user's, put back after
    for (const char* variable : {"LANG", "LC_CTYPE"}) {
        if (const char* value = std::getenv(variable))
            saved[variable] = value;
        unsetenv(variable);
    }
    unsetenv("LC_ALL");
    FakeTerminal::codeset = "ANSI_X3.4-1968";
    FakeLibedit::planned = {Typed({"가나"})};
    EXPECT_EQ(ReadOnce(), Cp949Of("가나\n"));
    EXPECT_EQ(FakeLibedit::codesets, std::vector<std::string>{"UTF-8"});
    for (const auto& [variable, value] : saved)
        setenv(variable.c_str(), value.c_str(), 1);
}

}  // namespace
