// The POSIX streams (src/platform_posix.cpp) against a stand-in for the
// system: which streams are converted, what a UTF-8 terminal is shown and
// what reaches the program from its keyboard, and every way a read or a write
// can fail. The stand-in records what is written to each descriptor, hands
// out what is typed in the pieces a test chooses, refuses the calls a test
// names, and passes iconv on to the C library's.
//
// A literal is UTF-8, what a UTF-8 terminal shows; Cp949Of("...") gives the
// program's bytes for one.

#include <gtest/gtest.h>

#include <iconv.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "cp949_text.h"
#include "platform.h"
#include "platform_posix.h"

namespace {

// ---- The stand-in system -------------------------------------------------------

// What the next call of one kind does. Calls with nothing planned succeed.
constexpr int kTakesNothing = -1;   // a write that returns 0

struct FakeSystem
{
    // Planned outcomes, one per call from the next on: an errno to fail
    // with, kTakesNothing, or 0 for a call that goes through.
    static inline std::deque<int> writeFaults, readFaults, pollFaults;
    static inline std::map<int, std::string> written;   // per descriptor
    static inline std::map<int, int> writeCalls;        // per descriptor, the calls that took bytes
    static inline std::size_t mostPerWrite = 0;         // 0: a write takes all it is given
    static inline std::deque<std::string> typed;        // what each read returns; then the end of input
    static inline int reads = 0;
    static inline std::vector<pollfd> polls;            // what each poll waited for
    static inline short pollAnswer = 0;                 // what poll answers in revents; 0: ready
    struct Selected
    {
        int descriptor;
        bool reading, writing;
    };
    static inline std::deque<int> selectFaults;
    static inline std::vector<Selected> selects;        // what each select waited for
    static inline std::array<bool, 3> terminal{};
    static inline std::array<dev_t, 3> device{};        // the terminal each is on
    static inline std::string codeset;
    static inline bool codesetMissing = false;                 // the system lacks the user's locale
    static inline std::map<std::string, std::string> environment;
    static inline std::set<std::string> refusedConversions;   // the `to` names iconv_open fails for
    static inline int opened = 0, closed = 0;
    static inline long conversions = 0;   // iconv calls that converted (not those that reset)

    static void Reset()
    {
        writeFaults.clear();
        readFaults.clear();
        pollFaults.clear();
        written.clear();
        writeCalls.clear();
        mostPerWrite = 0;
        typed.clear();
        reads = 0;
        polls.clear();
        pollAnswer = 0;
        selectFaults.clear();
        selects.clear();
        terminal = {};
        device = {1, 1, 1};
        codeset = "ISO-8859-1";
        codesetMissing = false;
        environment = {{"LANG", "de_DE.ISO-8859-1"}};   // a terminal that shows neither UTF-8 nor CP949
        refusedConversions.clear();
        opened = closed = 0;
        conversions = 0;
        offered = nullptr;
    }

    // A terminal at every stream, in a UTF-8 locale.
    static void Utf8Terminal()
    {
        terminal = {true, true, true};
        codeset = "UTF-8";
        environment = {{"LANG", "C.UTF-8"}};
    }

    static platform::PosixSystem System()
    {
        return {Read,      Write, Poll,       Select, IsATerminal, Fstat, Codeset, GetEnvironment, IconvOpen, Iconv,
                IconvClose, NoLineEditor};
    }

    // These tests read the terminal as the kernel hands it over; the line
    // editor has tests of its own (line_editor_test.cpp). The terminal as
    // an editor would draw on it is kept, for the tests of its drawing.
    static inline platform::EditedTerminal* offered = nullptr;
    static std::unique_ptr<platform::LineEditor> NoLineEditor(platform::EditedTerminal& terminal)
    {
        offered = &terminal;
        return nullptr;
    }

    // The planned outcome of the next call; 0 when none is planned.
    static int Next(std::deque<int>& faults)
    {
        if (faults.empty())
            return 0;
        const int outcome = faults.front();
        faults.pop_front();
        return outcome;
    }

    static ssize_t Write(int descriptor, const void* bytes, std::size_t size)
    {
        const int fault = Next(writeFaults);
        if (fault == kTakesNothing) {
            errno = EPERM;   // a stale errno: only the program can say why
            return 0;
        }
        if (fault != 0) {
            errno = fault;
            return -1;
        }
        const std::size_t taken = mostPerWrite ? std::min(size, mostPerWrite) : size;
        written[descriptor].append(static_cast<const char*>(bytes), taken);
        ++writeCalls[descriptor];
        return static_cast<ssize_t>(taken);
    }

    static ssize_t Read(int descriptor, void* into, std::size_t size)
    {
        EXPECT_EQ(descriptor, 0);
        ++reads;
        if (const int fault = Next(readFaults)) {
            errno = fault;
            return -1;
        }
        if (typed.empty())
            return 0;
        std::string& piece = typed.front();
        const std::size_t given = std::min(size, piece.size());
        std::memcpy(into, piece.data(), given);
        piece.erase(0, given);
        if (piece.empty())
            typed.pop_front();
        return static_cast<ssize_t>(given);
    }

    static int Poll(pollfd* descriptors, nfds_t count, int)
    {
        EXPECT_EQ(count, 1u);
        polls.push_back(descriptors[0]);
        if (const int fault = Next(pollFaults)) {
            errno = fault;
            return -1;
        }
        descriptors[0].revents = pollAnswer ? pollAnswer : descriptors[0].events;
        return 1;
    }

    // Waits on the one descriptor in a set, as the streams ask it to.
    static int Select(int count, fd_set* reading, fd_set* writing, fd_set* failing, timeval* limit)
    {
        EXPECT_EQ(failing, nullptr);
        EXPECT_EQ(limit, nullptr) << "waits as long as it takes";
        Selected selected{-1, reading != nullptr, writing != nullptr};
        for (int descriptor = 0; descriptor < count; ++descriptor) {
            if ((reading && FD_ISSET(descriptor, reading)) || (writing && FD_ISSET(descriptor, writing))) {
                EXPECT_EQ(selected.descriptor, -1) << "one descriptor at a time";
                selected.descriptor = descriptor;
            }
        }
        selects.push_back(selected);
        if (const int fault = Next(selectFaults)) {
            errno = fault;
            return -1;
        }
        return 1;
    }

    static int IsATerminal(int descriptor) { return descriptor >= 0 && descriptor < 3 && terminal[descriptor]; }
    static int Fstat(int descriptor, struct stat* status)
    {
        EXPECT_TRUE(descriptor >= 0 && descriptor < 3);
        *status = {};
        status->st_rdev = device[static_cast<std::size_t>(descriptor)];
        return 0;
    }

    static const char* Codeset() { return codesetMissing ? nullptr : codeset.c_str(); }
    static const char* GetEnvironment(const char* name)
    {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    }

    static iconv_t IconvOpen(const char* to, const char* from)
    {
        if (refusedConversions.count(to)) {
            errno = EINVAL;
            return reinterpret_cast<iconv_t>(-1);
        }
        const iconv_t converter = ::iconv_open(to, from);
        opened += converter != reinterpret_cast<iconv_t>(-1);
        return converter;
    }

    static std::size_t Iconv(iconv_t converter, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
    {
        conversions += in != nullptr && *in != nullptr;
        return ::iconv(converter, in, inLeft, out, outLeft);
    }

    static int IconvClose(iconv_t converter)
    {
        ++closed;
        return ::iconv_close(converter);
    }
};

// Each test starts with streams decided afresh on the stand-in, and leaves
// the real system behind.
class Posix : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeSystem::Reset();
        platform::UseSystem(FakeSystem::System());
    }

    void TearDown() override { platform::UseSystem(platform::RealSystem()); }

    // The streams as at exit: what they held back is shown, then they are
    // decided afresh at their next use.
    static void EndStreams() { platform::UseSystem(FakeSystem::System()); }

    static bool Write(int descriptor, const std::string& bytes)
    {
        return platform::WriteAll(descriptor, bytes.data(), bytes.size());
    }

    // Reads until the end of input, `size` bytes asked for at a time: what
    // was read. Bounded, so that input that never ends fails the test.
    static std::string ReadToEnd(std::size_t size = 64 * 1024)
    {
        std::string all;
        std::vector<char> into(size);
        for (int i = 0; i < 100000; ++i) {
            std::size_t count = 99;
            EXPECT_TRUE(platform::ReadSome(into.data(), size, count));
            EXPECT_LE(count, size);
            if (count == 0)
                return all;
            all.append(into.data(), count);
        }
        ADD_FAILURE() << "the input never ended";
        return all;
    }
};

// ---- Conversions, as iconv gives them alone -----------------------------------------

// `text` converted from `from` to `to` in one go by the C library.
std::string Iconv(const std::string& text, const char* to, const char* from)
{
    const iconv_t converter = ::iconv_open(to, from);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::string converted(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0)
        return "";
    converted.resize(converted.size() - outLeft);
    return converted;
}

// What a UTF-8 terminal should show for one CP949 character: iconv's UTF-8
// for it, '?' where iconv has none.
std::string Shown(const std::string& character)
{
    const std::string utf8 = Iconv(character, "UTF-8", "CP949");
    return utf8.empty() ? "?" : utf8;
}

std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// ---- What a terminal shows -------------------------------------------------------

// From the locale's character set (null: the system lacks the locale) and
// its name.
struct Shows
{
    const char* name;
    const char* codeset;
    const char* locale;
    platform::TerminalText text;
};

class PosixTerminalText : public testing::TestWithParam<Shows>
{
};

TEST_P(PosixTerminalText, IsWhatTheLocaleSays)
{
    EXPECT_EQ(platform::TerminalTextOf(GetParam().codeset, GetParam().locale), GetParam().text);
}

using enum platform::TerminalText;

const Shows kShows[] = {
    // A locale nobody set: UTF-8, as nearly every terminal is.
    {"no_locale_set", "ANSI_X3.4-1968", "", Utf8},
    {"c", "ANSI_X3.4-1968", "C", Utf8},
    {"posix", "ANSI_X3.4-1968", "POSIX", Utf8},
    {"c_utf8", "UTF-8", "C.UTF-8", Utf8},
    {"utf8_spelled_lower_case", "utf-8", "en_US.utf-8", Utf8},
    {"utf8_spelled_without_dash", "UTF8", "en_US.UTF8", Utf8},
    // The system lacks the locale: its name is taken at its word.
    {"missing_utf8_locale", nullptr, "ja_JP.UTF-8", Utf8},
    {"missing_utf8_locale_spelled_utf8", nullptr, "en_US.utf8", Utf8},
    {"missing_utf8_with_modifier", nullptr, "de_DE.UTF-8@euro", Utf8},
    {"missing_bare_utf8", nullptr, "UTF-8", Utf8},
    // CP949, by the character set or by the name.
    {"euc_kr_installed", "EUC-KR", "ko_KR.EUC-KR", Cp949},
    {"euc_kr_missing", nullptr, "ko_KR.EUC-KR", Cp949},
    {"euckr_spelled_as_glibc_lists_it", nullptr, "ko_KR.euckr", Cp949},
    {"euckr_spelled_mixed_case", nullptr, "ko_KR.eucKR", Cp949},
    {"cp949_as_freebsd_has_it", "CP949", "ko_KR.CP949", Cp949},
    {"cp949_missing", nullptr, "ko_KR.CP949", Cp949},
    {"uhc_missing", nullptr, "ko_KR.UHC", Cp949},
    {"euc_kr_with_modifier", nullptr, "ko_KR.EUC-KR@x", Cp949},
    {"euc_kr_codeset_under_another_name", "EUC-KR", "korean", Cp949},
    // Anything else: the bytes, as the program cannot speak for it.
    {"latin1", "ISO-8859-1", "de_DE.ISO-8859-1", Bytes},
    {"latin1_missing", nullptr, "de_DE.ISO-8859-1", Bytes},
    {"missing_without_character_set", nullptr, "ko_KR", Bytes},
    {"missing_unknown", nullptr, "xx_YY.whatever", Bytes},
    {"euc_jp", "EUC-JP", "ja_JP.eucJP", Bytes},
    {"korean_name_another_character_set", "ISO-8859-1", "ko_KR", Bytes},
};

INSTANTIATE_TEST_SUITE_P(Locales, PosixTerminalText, testing::ValuesIn(kShows),
                         [](const testing::TestParamInfo<Shows>& info) { return std::string(info.param.name); });

// The system's own answer: the character set of the locale the environment
// names, asked with LC_CTYPE set for the question alone, so that the C
// library goes on in C; none where the system lacks the locale.
struct Codeset
{
    const char* name;
    const char* locale;    // LC_ALL
    const char* codeset;   // null: none
};

class PosixRealCodeset : public testing::TestWithParam<Codeset>
{
};

TEST_P(PosixRealCodeset, IsTheLocalesAndTheCLibraryStaysInC)
{
    const char* const before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    setenv("LC_ALL", GetParam().locale, 1);
    const char* codeset = platform::RealSystem().codeset();
    if (GetParam().codeset == nullptr) {
        EXPECT_EQ(codeset, nullptr);
    } else {
        EXPECT_STREQ(codeset, GetParam().codeset);
    }
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    if (before)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

INSTANTIATE_TEST_SUITE_P(Locales, PosixRealCodeset,
                         testing::Values(Codeset{"utf8", "C.UTF-8", "UTF-8"}, Codeset{"c", "C", "ANSI_X3.4-1968"},
                                         Codeset{"missing", "xx_YY.UTF-8", nullptr}),
                         [](const testing::TestParamInfo<Codeset>& info) { return std::string(info.param.name); });

// ---- Which streams are converted -------------------------------------------------

struct Deciding
{
    const char* name;
    std::array<bool, 3> terminal;
    const char* codeset;                  // null: the system lacks the locale
    const char* locale;                   // LANG
    std::set<std::string> refused;        // conversions iconv_open has none for
    std::array<bool, 3> converted;        // standard input, output, error
};

class PosixStreamsConverted : public Posix, public testing::WithParamInterface<Deciding>
{
};

const Deciding kDeciding[] = {
    {"utf8_terminal", {true, true, true}, "UTF-8", "C.UTF-8", {}, {true, true, true}},
    {"c_locale_terminal", {true, true, true}, "ANSI_X3.4-1968", "C", {}, {true, true, true}},
    {"no_locale_set", {true, true, true}, "ANSI_X3.4-1968", nullptr, {}, {true, true, true}},
    {"missing_utf8_locale", {true, true, true}, nullptr, "ja_JP.UTF-8", {}, {true, true, true}},
    {"euc_kr_terminal", {true, true, true}, "EUC-KR", "ko_KR.EUC-KR", {}, {false, false, false}},
    {"euc_kr_terminal_locale_missing", {true, true, true}, nullptr, "ko_KR.EUC-KR", {}, {false, false, false}},
    {"cp949_terminal", {true, true, true}, "CP949", "ko_KR.CP949", {}, {false, false, false}},
    {"latin1_terminal", {true, true, true}, "ISO-8859-1", "de_DE.ISO-8859-1", {}, {false, false, false}},
    {"unknown_locale", {true, true, true}, nullptr, "xx_YY", {}, {false, false, false}},
    {"pipes_in_utf8_locale", {false, false, false}, "UTF-8", "C.UTF-8", {}, {false, false, false}},
    {"pipes_in_c_locale", {false, false, false}, "ANSI_X3.4-1968", "C", {}, {false, false, false}},
    {"only_output_on_a_terminal", {false, true, false}, "UTF-8", "C.UTF-8", {}, {false, true, false}},
    {"only_error_on_a_terminal", {false, false, true}, "UTF-8", "C.UTF-8", {}, {false, false, true}},
    {"only_input_on_a_terminal", {true, false, false}, "UTF-8", "C.UTF-8", {}, {true, false, false}},
    {"no_converter_at_all", {true, true, true}, "UTF-8", "C.UTF-8", {"UTF-8", "CP949", "UTF-32LE"},
     {false, false, false}},
    // A terminal is converted both ways or not at all: musl converts CP949
    // to UTF-8 but not back.
    {"no_converter_to_utf8", {true, true, true}, "UTF-8", "C.UTF-8", {"UTF-8"}, {false, false, false}},
    {"no_converter_to_cp949", {true, true, true}, "UTF-8", "C.UTF-8", {"CP949"}, {false, false, false}},
    {"no_converter_to_utf32", {true, true, true}, "UTF-8", "C.UTF-8", {"UTF-32LE"}, {false, false, false}},
    {"only_output_on_a_terminal_no_converter_to_cp949", {false, true, false}, "UTF-8", "C.UTF-8", {"CP949"},
     {false, false, false}},
    {"only_input_on_a_terminal_no_converter_to_utf8", {true, false, false}, "UTF-8", "C.UTF-8", {"UTF-8"},
     {false, false, false}},
};

// "한" written to each output, typed at the keyboard: UTF-8 where the stream
// is converted, the same bytes where it is not.
TEST_P(PosixStreamsConverted, WhereTheLocaleSaysUtf8OnATerminalWithAConverter)
{
    const Deciding& deciding = GetParam();
    FakeSystem::terminal = deciding.terminal;
    FakeSystem::codesetMissing = deciding.codeset == nullptr;
    FakeSystem::codeset = deciding.codeset ? deciding.codeset : "";
    FakeSystem::environment.clear();
    if (deciding.locale)
        FakeSystem::environment["LANG"] = deciding.locale;
    FakeSystem::refusedConversions = deciding.refused;
    const std::string hangulCp949 = Cp949Of("한"), hangulUtf8 = "한";

    for (int descriptor : {1, 2}) {
        ASSERT_TRUE(Write(descriptor, hangulCp949));
        EXPECT_EQ(FakeSystem::written[descriptor], deciding.converted[descriptor] ? hangulUtf8 : hangulCp949)
            << "descriptor " << descriptor;
    }
    FakeSystem::typed = {deciding.converted[0] ? hangulUtf8 : hangulCp949};
    EXPECT_EQ(ReadToEnd(), hangulCp949);

    EndStreams();
    EXPECT_EQ(FakeSystem::closed, FakeSystem::opened) << "every converter is closed with the streams";
}

INSTANTIATE_TEST_SUITE_P(Streams, PosixStreamsConverted, testing::ValuesIn(kDeciding),
                         [](const testing::TestParamInfo<Deciding>& info) { return std::string(info.param.name); });

// The locale's name is the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty, as the C library takes it. Here the system has none of
// the locales named, so the name alone decides: "한" on standard output
// shows as UTF-8, or as CP949 on a CP949 terminal.
struct Named
{
    const char* name;
    std::map<std::string, std::string> environment;
    bool utf8;
};

class PosixLocaleNamed : public Posix, public testing::WithParamInterface<Named>
{
};

TEST_P(PosixLocaleNamed, ByTheFirstVariableSet)
{
    FakeSystem::terminal = {true, true, true};
    FakeSystem::codesetMissing = true;
    FakeSystem::environment = GetParam().environment;
    ASSERT_TRUE(Write(1, Cp949Of("한")));
    EXPECT_EQ(FakeSystem::written[1], GetParam().utf8 ? "한" : Cp949Of("한"));
}

const Named kNamed[] = {
    {"lang", {{"LANG", "ko_KR.EUC-KR"}}, false},
    {"lc_ctype_before_lang", {{"LC_CTYPE", "ja_JP.UTF-8"}, {"LANG", "ko_KR.EUC-KR"}}, true},
    {"lc_all_before_both", {{"LC_ALL", "ko_KR.EUC-KR"}, {"LC_CTYPE", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, false},
    {"empty_lc_all_passed_over", {{"LC_ALL", ""}, {"LANG", "ko_KR.EUC-KR"}}, false},
    {"empty_lc_ctype_passed_over", {{"LC_CTYPE", ""}, {"LANG", "ja_JP.UTF-8"}}, true},
};

INSTANTIATE_TEST_SUITE_P(Variables, PosixLocaleNamed, testing::ValuesIn(kNamed),
                         [](const testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// ---- What a UTF-8 terminal is shown -----------------------------------------------------

// Every double-byte CP949 character, lead bytes 0x81 to 0xFE with every
// trail byte, between single bytes: each shows as iconv converts it alone,
// '?' for the pairs CP949 leaves undefined, and the bytes around it as they
// are. `blocks` chooses where the writes end.
class PosixScreen : public Posix
{
protected:
    void SetUp() override
    {
        Posix::SetUp();
        FakeSystem::Utf8Terminal();
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x41; trail <= 0xFE; ++trail) {
                const bool isTrail = (trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A) || trail >= 0x81;
                if (!isTrail)
                    continue;
                const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
                characters.push_back(pair);
                text += pair;
                shown += Shown(pair);
            }
        }
    }

    std::vector<std::string> characters;   // every pair, in order
    std::string text, shown;               // all of them, and what they should show
};

TEST_F(PosixScreen, EveryDoubleByteCharacterShowsAsIconvConvertsItAloneInOneWrite)
{
    ASSERT_EQ(characters.size(), 126u * 178u);
    ASSERT_TRUE(Write(1, text));
    EXPECT_TRUE(FakeSystem::written[1] == shown) << "the whole text in one write";
}

TEST_F(PosixScreen, EveryDoubleByteCharacterShowsWholeWithAWriteBoundaryBeforeAndAfterIt)
{
    for (const std::string& character : characters)
        ASSERT_TRUE(Write(1, character));
    EXPECT_TRUE(FakeSystem::written[1] == shown) << "one write per character";
}

TEST_F(PosixScreen, EveryDoubleByteCharacterShowsWholeWithAWriteBoundaryInsideIt)
{
    ASSERT_TRUE(Write(1, text.substr(0, 1)));
    for (std::size_t at = 1; at < text.size(); at += 2)
        ASSERT_TRUE(Write(1, text.substr(at, 2)));
    EXPECT_TRUE(FakeSystem::written[1] == shown) << "every write ends between a lead and a trail byte";
}

// A long session shows the same characters again and again: each is asked
// of iconv once, with its row, and looked up after that.
TEST_F(PosixScreen, EachCharacterIsConvertedByIconvOnlyOnce)
{
    ASSERT_TRUE(Write(1, "ab" + text));
    const long once = FakeSystem::conversions;
    EXPECT_LE(once, 256 + 126 * 178) << "a conversion for each single byte and each pair at most";
    ASSERT_TRUE(Write(1, text + "ab"));
    EXPECT_EQ(FakeSystem::conversions, once) << "nothing shown before is converted again";
    EXPECT_TRUE(FakeSystem::written[1] == "ab" + shown + shown + "ab") << "and each shows as it did the first time";
}

// Spot checks that the table above is not wrong in the same way as the
// code: the characters a user sees most.
TEST_F(PosixScreen, HangulAndSymbolsShowAsTheirUtf8)
{
    ASSERT_TRUE(Write(1, Cp949Of("메뉴 1.추가 ") + "\xA1\xC6\xA1\xA4"));   // °·
    EXPECT_EQ(FakeSystem::written[1], "메뉴 1.추가 °·");
}

// Control bytes of the data (a name typed or piped with them) would clear
// the screen, retitle the window or make the terminal answer as if typed:
// each shows as '?'. The line end stays; a pipe gets every byte.
TEST_F(Posix, ControlBytesShowAsQuestionMarksOnATerminalOfEitherKindAndPassOnAPipe)
{
    std::string every;
    for (int byte = 0; byte < 0x20; ++byte)
        every += static_cast<char>(byte);
    const std::string text = "a\x1b[2Jb\x1b]0;x\x07" + every + "\x7f" + Cp949Of("한\n");
    const std::string shown = "a?[2Jb?]0;x?" + std::string(10, '?') + "\n" + std::string(21, '?') + "?한\n";

    ASSERT_TRUE(Write(1, text));
    EXPECT_TRUE(FakeSystem::written[1] == text) << "a pipe gets every byte";

    SetUp();
    FakeSystem::Utf8Terminal();
    ASSERT_TRUE(Write(1, text));
    ASSERT_TRUE(Write(2, text));
    EXPECT_EQ(FakeSystem::written[1], shown);
    EXPECT_EQ(FakeSystem::written[2], shown);

    // A CP949 terminal shows the program's bytes, but not those.
    const std::string shownAsCp949 = "a?[2Jb?]0;x?" + std::string(10, '?') + "\n" + std::string(21, '?') + "?"
                                   + Cp949Of("한\n");
    for (const bool converters : {true, false}) {
        SetUp();
        FakeSystem::terminal = {true, true, true};
        FakeSystem::codeset = "EUC-KR";
        FakeSystem::environment = {{"LANG", "ko_KR.EUC-KR"}};
        if (!converters)
            FakeSystem::refusedConversions = {"UTF-8"};
        ASSERT_TRUE(Write(1, text));
        ASSERT_TRUE(Write(2, text));
        EXPECT_EQ(FakeSystem::written[1], shownAsCp949) << "converters: " << converters;
        EXPECT_EQ(FakeSystem::written[2], shownAsCp949) << "converters: " << converters;
        // Nor a byte that is no character, which the terminal would pair
        // with the next: a lead byte alone, 0x80, 0xFF.
        ASSERT_TRUE(Write(1, "x\x81[\x80\xff" + Cp949Of("한") + "\xb0"));
        EndStreams();
        EXPECT_EQ(FakeSystem::written[1], shownAsCp949 + "x?[??" + Cp949Of("한") + "?") << "converters: " << converters;
    }
}

// Texts written in two blocks split at every position, each ending with a
// byte that is not held, as the program's blocks do: the same as in one.
struct SplitText
{
    const char* name;
    std::string cp949;   // written
    std::string utf8;    // shown
};

class PosixScreenSplitAnywhere : public Posix, public testing::WithParamInterface<SplitText>
{
};

const SplitText kSplitTexts[] = {
    {"menu", Cp949Of("메뉴\n1.추가   2.보기\n선택: "), "메뉴\n1.추가   2.보기\n선택: "},
    {"trail_bytes_in_every_range", "\xB0\x41\xB0\x5A\xB0\x61\xB0\x7A\x81\x81\xFE\xFE.",
     Shown("\xB0\x41") + Shown("\xB0\x5A") + Shown("\xB0\x61") + Shown("\xB0\x7A") + Shown("\x81\x81")
         + Shown("\xFE\xFE") + "."},
    {"lone_lead_bytes_among_characters", Cp949Of("가") + "\xB0[" + Cp949Of("나") + "\xC7{" + Cp949Of("다") + "\x81@",
     "가?[나?{다?@"},
    {"undefined_pair_and_bytes_outside_cp949", "a\xA2\xE8" "b\x80" "c\xFF" "d", "a?b?c?d"},
};

TEST_P(PosixScreenSplitAnywhere, ShowsTheSameAsInOneWrite)
{
    FakeSystem::Utf8Terminal();
    const SplitText& split = GetParam();
    for (std::size_t at = 0; at <= split.cp949.size(); ++at) {
        FakeSystem::written.clear();
        ASSERT_TRUE(Write(1, split.cp949.substr(0, at)));
        ASSERT_TRUE(Write(1, split.cp949.substr(at)));
        EXPECT_EQ(FakeSystem::written[1], split.utf8) << "split at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PosixScreenSplitAnywhere, testing::ValuesIn(kSplitTexts),
                         [](const testing::TestParamInfo<SplitText>& info) { return std::string(info.param.name); });

// A lead byte followed by a byte that is no trail byte shows as '?', and the
// byte after it as itself (or '?' if it is no character either).
struct LoneLead
{
    const char* name;
    char next;
    const char* shown;
};

class PosixScreenLoneLead : public Posix, public testing::WithParamInterface<LoneLead>
{
};

const LoneLead kLoneLeads[] = {
    {"at_sign_0x40", '\x40', "?@"},   {"bracket_0x5B", '\x5B', "?["}, {"backquote_0x60", '\x60', "?`"},
    {"brace_0x7B", '\x7B', "?{"},     {"byte_0x80", '\x80', "??"},    {"byte_0xFF", '\xFF', "??"},
    {"line_end", '\n', "?\n"},
};

TEST_P(PosixScreenLoneLead, ShowsAsQuestionMarkThenTheNextByteInOneWrite)
{
    FakeSystem::Utf8Terminal();
    ASSERT_TRUE(Write(1, std::string("\xC7") + GetParam().next + "z"));
    EXPECT_EQ(FakeSystem::written[1], std::string(GetParam().shown) + "z");
}

TEST_P(PosixScreenLoneLead, ShowsAsQuestionMarkThenTheNextByteAcrossWrites)
{
    FakeSystem::Utf8Terminal();
    ASSERT_TRUE(Write(1, "a\xC7"));
    EXPECT_EQ(FakeSystem::written[1], "a") << "the lead byte waits for the next write";
    ASSERT_TRUE(Write(1, std::string(1, GetParam().next) + "z"));
    EXPECT_EQ(FakeSystem::written[1], "a" + std::string(GetParam().shown) + "z");
}

INSTANTIATE_TEST_SUITE_P(Bytes, PosixScreenLoneLead, testing::ValuesIn(kLoneLeads),
                         [](const testing::TestParamInfo<LoneLead>& info) { return std::string(info.param.name); });

// A lead byte that ends the output has no trail byte: at exit (the streams
// going) it shows as '?', on standard output and on standard error alike.
TEST_F(Posix, LeadByteHeldAtExitShowsAsQuestionMark)
{
    FakeSystem::Utf8Terminal();
    ASSERT_TRUE(Write(1, Cp949Of("끝") + "\xB0"));
    ASSERT_TRUE(Write(2, Cp949Of("오류") + "\xC7"));
    EXPECT_EQ(FakeSystem::written[1], "끝");
    EXPECT_EQ(FakeSystem::written[2], "오류");
    EndStreams();
    EXPECT_EQ(FakeSystem::written[1], "끝?");
    EXPECT_EQ(FakeSystem::written[2], "오류?");
}

// Nothing held, nothing more at exit.
TEST_F(Posix, NothingHeldAtExitShowsNothingMore)
{
    FakeSystem::Utf8Terminal();
    ASSERT_TRUE(Write(1, Cp949Of("끝\n")));
    EndStreams();
    EXPECT_EQ(FakeSystem::written[1], "끝\n");
    EXPECT_EQ(FakeSystem::writeCalls[1], 1);
}

// Output goes on after what cannot be shown.
TEST_F(Posix, UndefinedPairsAndBytesOutsideCp949ShowAsQuestionMarkAndOutputGoesOn)
{
    FakeSystem::Utf8Terminal();
    ASSERT_TRUE(Write(1, Cp949Of("가") + "\xA2\xE8" + Cp949Of("나") + "\x80" + Cp949Of("다") + "\xFF" + Cp949Of("라")));
    EXPECT_EQ(FakeSystem::written[1], "가?나?다?라");
}

// ---- Long output on a UTF-8 terminal --------------------------------------------------
// What is converted waits in a buffer of 64 KiB before it is written.

constexpr std::size_t kShownBuffer = 64 * 1024;

TEST_F(Posix, OutputLongerThanTheScreenBufferShowsWhole)
{
    FakeSystem::Utf8Terminal();
    const std::size_t characters = 100000;   // 300,000 bytes of UTF-8
    ASSERT_TRUE(Write(1, Repeated(Cp949Of("한"), characters)));
    EXPECT_TRUE(FakeSystem::written[1] == Repeated("한", characters));
    EXPECT_GE(FakeSystem::writeCalls[1], 5);
}

// `ascii` single bytes, then a Hangul syllable (3 bytes of UTF-8), then more:
// the syllable fills the buffer up to, just short of, or just past its end.
class PosixScreenBufferEdge : public Posix, public testing::WithParamInterface<std::size_t>
{
};

TEST_P(PosixScreenBufferEdge, CharacterNearTheEndOfTheBufferShowsWhole)
{
    FakeSystem::Utf8Terminal();
    const std::size_t ascii = GetParam();
    ASSERT_TRUE(Write(1, std::string(ascii, 'a') + Cp949Of("한") + std::string(10, 'b') + Cp949Of("글")));
    EXPECT_TRUE(FakeSystem::written[1] == std::string(ascii, 'a') + "한" + std::string(10, 'b') + "글");
}

// And the same with the program's blocks ending in the lead byte there.
TEST_P(PosixScreenBufferEdge, CharacterSplitAcrossWritesNearTheEndOfTheBufferShowsWhole)
{
    FakeSystem::Utf8Terminal();
    const std::size_t ascii = GetParam();
    const std::string text = std::string(ascii, 'a') + Cp949Of("한") + std::string(10, 'b');
    ASSERT_TRUE(Write(1, text.substr(0, ascii + 1)));
    ASSERT_TRUE(Write(1, text.substr(ascii + 1)));
    EXPECT_TRUE(FakeSystem::written[1] == std::string(ascii, 'a') + "한" + std::string(10, 'b'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PosixScreenBufferEdge,
                         testing::Values(kShownBuffer - 4, kShownBuffer - 3, kShownBuffer - 2, kShownBuffer - 1,
                                         kShownBuffer, kShownBuffer + 1, 2 * kShownBuffer - 3),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "ascii_" + std::to_string(info.param);
                         });

// The program's own output buffer: its first block ends with the lead byte
// of a syllable whose trail byte starts the next.
TEST_F(Posix, ProgramOutputWhoseBufferEndsInsideACharacterShowsWhole)
{
    FakeSystem::Utf8Terminal();
    const std::string before(Output::kBufferBytes - 1, 'a');
    out << before << Cp949Of("한") << EndLine;
    out.Flush();
    EXPECT_GE(FakeSystem::writeCalls[1], 2);
    EXPECT_TRUE(FakeSystem::written[1] == before + "한\n");
}

// ---- What reaches the program from a UTF-8 keyboard ----------------------------------------

class PosixKeyboard : public Posix
{
protected:
    void SetUp() override
    {
        Posix::SetUp();
        FakeSystem::Utf8Terminal();
    }
};

// A read that ends inside a character: the character reaches the program
// whole, once the rest of it is read, at every position it can be split.
struct SplitCharacter
{
    const char* name;
    std::string utf8;
    std::string cp949;   // '?' for a character CP949 lacks
};

class PosixKeyboardSplit : public PosixKeyboard, public testing::WithParamInterface<SplitCharacter>
{
};

const SplitCharacter kSplitCharacters[] = {
    {"two_bytes_degree_sign", "°", "\xA1\xC6"},   // °
    {"three_bytes_hangul", "한", Cp949Of("한")},
    {"three_bytes_not_in_cp949", "\uFFFF", "?"},
    {"four_bytes_emoji", "\U0001F600", "?"},
    {"four_bytes_last_plane", "\U0010FFFD", "?"},
};

TEST_P(PosixKeyboardSplit, ReachesTheProgramWholeWhereverTheReadEnds)
{
    const SplitCharacter& split = GetParam();
    for (std::size_t at = 1; at < split.utf8.size(); ++at) {
        SetUp();
        FakeSystem::typed = {"a" + split.utf8.substr(0, at), split.utf8.substr(at) + "b"};
        EXPECT_EQ(ReadToEnd(), "a" + split.cp949 + "b") << "split at " << at;
    }
}

// Every byte in a read of its own, as a terminal in raw mode gives them.
TEST_P(PosixKeyboardSplit, ReachesTheProgramWholeByteByByte)
{
    const SplitCharacter& split = GetParam();
    for (char byte : split.utf8)
        FakeSystem::typed.push_back(std::string(1, byte));
    EXPECT_EQ(ReadToEnd(), split.cp949);
}

INSTANTIATE_TEST_SUITE_P(Characters, PosixKeyboardSplit, testing::ValuesIn(kSplitCharacters),
                         [](const testing::TestParamInfo<SplitCharacter>& info) {
                             return std::string(info.param.name);
                         });

// Typed text that CP949 cannot carry: one '?' for each character it lacks,
// one for each byte that is no UTF-8, and the text around it as typed.
struct Unconvertible
{
    const char* name;
    std::string typed;
    std::string read;
};

class PosixKeyboardUnconvertible : public PosixKeyboard, public testing::WithParamInterface<Unconvertible>
{
};

const Unconvertible kUnconvertible[] = {
    {"e_acute", "é", "?"},
    {"emoji", "\U0001F600", "?"},
    {"noncharacter_ffff", "\uFFFF", "?"},
    {"last_private_use_10fffd", "\U0010FFFD", "?"},
    {"two_characters_in_a_row", "é\U0001F600", "??"},
    {"lone_continuation_byte_80", "\x80", "?"},
    {"byte_ff", "\xFF", "?"},
    {"overlong_nul_c0_80", "\xC0\x80", "??"},
    {"surrogate_ed_a0_80", "\xED\xA0\x80", "???"},
    {"beyond_10ffff_f4_90_80_80", "\xF4\x90\x80\x80", "????"},
    {"five_byte_form_f8_88_80_80", "\xF8\x88\x80\x80", "????"},
    {"character_cut_short_by_a_letter", "\xED\x95" "x", "??x"},
};

TEST_P(PosixKeyboardUnconvertible, ArrivesAsOneQuestionMarkEach)
{
    FakeSystem::typed = {"가" + GetParam().typed + "나\n"};
    EXPECT_EQ(ReadToEnd(), Cp949Of("가") + GetParam().read + Cp949Of("나\n"));
}

// The same, with the read ending right after it: nothing is held back for
// the next read.
TEST_P(PosixKeyboardUnconvertible, ArrivesAsOneQuestionMarkEachAtTheEndOfARead)
{
    FakeSystem::typed = {"a" + GetParam().typed, "b"};
    char into[64];
    std::size_t count = 0;
    ASSERT_TRUE(platform::ReadSome(into, sizeof into, count));
    EXPECT_EQ(std::string(into, count), "a" + GetParam().read);
    EXPECT_EQ(ReadToEnd(), "b");
}

INSTANTIATE_TEST_SUITE_P(Characters, PosixKeyboardUnconvertible, testing::ValuesIn(kUnconvertible),
                         [](const testing::TestParamInfo<Unconvertible>& info) {
                             return std::string(info.param.name);
                         });

// Keys the terminal's own line editing has no use for (arrows, Home, F5)
// arrive in the line as their escape sequences, on a terminal of any kind:
// none of their bytes reaches the program, wherever the reads end, and
// every other byte does. A pipe keeps every byte.
struct Filtered
{
    const char* name;
    const char* codeset;
    const char* locale;
    std::string typed;      // as the terminal sends it
    std::string arrives;    // as the program reads it
};

class PosixKeyboardFiltered : public Posix, public testing::WithParamInterface<Filtered>
{
};

TEST_P(PosixKeyboardFiltered, TakesEscapeSequencesOutWhereverTheReadsEnd)
{
    const Filtered& filtered = GetParam();
    for (std::size_t at = 1; at < filtered.typed.size(); ++at) {
        SetUp();
        FakeSystem::terminal = {true, true, true};
        FakeSystem::codeset = filtered.codeset;
        FakeSystem::environment = {{"LANG", filtered.locale}};
        FakeSystem::typed = {filtered.typed.substr(0, at), filtered.typed.substr(at)};
        EXPECT_EQ(ReadToEnd(), filtered.arrives) << "split at " << at;
    }
}

const std::string kSequences = "\x1b[D\x1b[1;5D\x1bOH\x1b[15~";

const Filtered kFiltered[] = {
    {"utf8_terminal", "UTF-8", "C.UTF-8", "가나" + kSequences + "다\n", Cp949Of("가나다\n")},
    // 똠's trail byte is 'c': a sequence before it must not take it.
    {"cp949_terminal", "EUC-KR", "ko_KR.EUC-KR", Cp949Of("가나") + kSequences + Cp949Of("똠\x1b[D다\n"),
     Cp949Of("가나똠다\n")},
    {"terminal_of_another_character_set", "ISO-8859-1", "de_DE.ISO-8859-1", "caf\xe9" + kSequences + "!\n",
     "caf\xe9!\n"},
};

INSTANTIATE_TEST_SUITE_P(Terminals, PosixKeyboardFiltered, testing::ValuesIn(kFiltered),
                         [](const testing::TestParamInfo<Filtered>& info) { return std::string(info.param.name); });

TEST_F(Posix, EscapeSequencesFromAPipePassAsTheyAre)
{
    FakeSystem::typed = {"a\x1b[Db\n"};
    EXPECT_EQ(ReadToEnd(), "a\x1b[Db\n");
}

// The input ends inside a character: what came before, then one '?', then
// the end of input, after which the terminal is not read again.
TEST_F(PosixKeyboard, CharacterUnfinishedAtTheEndOfInputIsOneQuestionMarkThenTheEnd)
{
    for (const std::string unfinished : {"\xED", "\xED\x95", "\xF0\x9F\x98", "\xC2"}) {
        SetUp();
        FakeSystem::typed = {"a" + unfinished};
        char into[16];
        std::size_t count = 0;
        ASSERT_TRUE(platform::ReadSome(into, sizeof into, count));
        EXPECT_EQ(std::string(into, count), "a");
        ASSERT_TRUE(platform::ReadSome(into, sizeof into, count));
        EXPECT_EQ(std::string(into, count), "?");
        const int reads = FakeSystem::reads;
        FakeSystem::typed = {"more typed after the end"};
        for (int again = 0; again < 3; ++again) {
            ASSERT_TRUE(platform::ReadSome(into, sizeof into, count));
            EXPECT_EQ(count, 0u);
        }
        EXPECT_EQ(FakeSystem::reads, reads) << "the terminal is not read after the end of input";
    }
}

TEST_F(PosixKeyboard, EndOfInputIsFinal)
{
    FakeSystem::typed = {"한\n"};
    EXPECT_EQ(ReadToEnd(), Cp949Of("한\n"));
    const int reads = FakeSystem::reads;
    FakeSystem::typed = {"more"};
    EXPECT_EQ(ReadToEnd(), "");
    EXPECT_EQ(FakeSystem::reads, reads);
}

// A line of Hangul far longer than the keyboard's 4096-byte buffer, read
// with as little room as the program may ask for and with plenty: whole.
class PosixKeyboardLongLine : public PosixKeyboard, public testing::WithParamInterface<std::size_t>
{
};

TEST_P(PosixKeyboardLongLine, AllHangulReachesTheProgramWhole)
{
    const std::size_t syllables = 5000;   // 15,000 bytes typed
    FakeSystem::typed = {Repeated("한글", syllables / 2) + "\n"};
    EXPECT_TRUE(ReadToEnd(GetParam()) == Repeated(Cp949Of("한글"), syllables / 2) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Room, PosixKeyboardLongLine, testing::Values(4, 5, 7, 4096, 4097, 64 * 1024),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "asking_for_" + std::to_string(info.param);
                         });

// ---- What the line editor draws on a CP949 terminal -------------------------------------
// The editor draws in UTF-8; the terminal is shown CP949, each drawing as
// soon as it is drawn: a character CP949 lacks as one '?', each byte that is
// no UTF-8 as one '?', a character a drawing ends inside once the next one
// brings the rest. A write the terminal refuses is a failure with its
// reason, and what the editor draws after it shows as it would have.

struct Drawing
{
    const char* name;
    std::vector<std::string> drawn;   // one drawing after the other
    std::vector<int> writeFaults;
    std::vector<int> pollFaults;
    std::vector<std::string> shown;   // on the terminal after each drawing, CP949
    int fails = -1;                   // the drawing refused
    int error = 0;                    // and its reason
};

class PosixCp949Drawing : public Posix, public testing::WithParamInterface<Drawing>
{
};

TEST_P(PosixCp949Drawing, ShowsEachDrawingAsCp949OrFailsWithTheReason)
{
    const Drawing& drawing = GetParam();
    FakeSystem::terminal = {true, true, true};
    FakeSystem::codeset = "EUC-KR";
    FakeSystem::environment = {{"LANG", "ko_KR.EUC-KR"}};
    ASSERT_TRUE(Write(1, ""));   // the streams are decided, and an editor is offered the terminal
    ASSERT_NE(FakeSystem::offered, nullptr);
    FakeSystem::writeFaults.assign(drawing.writeFaults.begin(), drawing.writeFaults.end());
    FakeSystem::pollFaults.assign(drawing.pollFaults.begin(), drawing.pollFaults.end());
    ASSERT_EQ(drawing.drawn.size(), drawing.shown.size());
    for (std::size_t at = 0; at < drawing.drawn.size(); ++at) {
        errno = 0;
        const bool drawn = FakeSystem::offered->Draw(drawing.drawn[at]);
        const int error = errno;
        EXPECT_EQ(drawn, static_cast<int>(at) != drawing.fails) << "drawing " << at;
        if (!drawn) {
            EXPECT_EQ(error, drawing.error) << "got " << std::strerror(error);
        }
        EXPECT_EQ(FakeSystem::written[1], drawing.shown[at]) << "after drawing " << at;
    }
}

const std::string kLong(5000, 'a');   // longer than the converter's buffer

const Drawing kDrawings[] = {
    {"hangul_and_ascii", {"메뉴 a1"}, {}, {}, {Cp949Of("메뉴 a1")}},
    {"a_character_cp949_lacks_is_one_question_mark", {"café\U0001F600 끝"}, {}, {}, {"caf?? " + Cp949Of("끝")}},
    {"bytes_that_are_no_utf8_are_one_question_mark_each", {"a\xff\xc0\x80" "b"}, {}, {}, {"a???b"}},
    {"a_character_cut_between_two_drawings", {"a\xea", "\xb0\x80" "b"}, {}, {}, {"a", "a" + Cp949Of("가") + "b"}},
    // Bytes of a longer form than UTF-8 has, at the end of a drawing, are no
    // character cut short: they show at once.
    {"a_five_byte_form_at_the_end_of_a_drawing", {"a\xf8\x88\x80\x80", "b"}, {}, {}, {"a????", "a????b"}},
    {"interrupted_write_is_repeated", {"가나"}, {EINTR}, {}, {Cp949Of("가나")}},
    {"not_now_waits_and_is_repeated", {"가나"}, {EAGAIN}, {}, {Cp949Of("가나")}},
    {"refused_write", {"가나"}, {EIO}, {}, {""}, 0, EIO},
    {"write_taking_nothing_is_eio", {"가나"}, {kTakesNothing}, {}, {""}, 0, EIO},
    {"not_now_with_the_wait_failing", {"가나"}, {EAGAIN}, {ENOMEM}, {""}, 0, ENOMEM},
    {"refused_after_a_write_that_took_part", {kLong + "가"}, {0, ENOSPC}, {}, {std::string(4096, 'a')}, 0, ENOSPC},
    // What was drawn while the terminal refused is lost, the rest of a
    // character included; the next drawing shows as it would have.
    {"a_drawing_after_a_refused_one", {"가\xea\xb0", "\x80나", "다"}, {0, EIO}, {},
     {Cp949Of("가"), Cp949Of("가"), Cp949Of("가다")}, 1, EIO},
};

INSTANTIATE_TEST_SUITE_P(Drawings, PosixCp949Drawing, testing::ValuesIn(kDrawings),
                         [](const testing::TestParamInfo<Drawing>& info) { return std::string(info.param.name); });

// ---- Bytes as they are --------------------------------------------------------------

// A pipe gets every byte, however few each write takes.
TEST_F(Posix, WriteTakingPartOfTheBytesIsContinued)
{
    for (std::size_t most : {1, 3, 7}) {
        for (bool terminal : {false, true}) {
            SetUp();
            if (terminal)
                FakeSystem::Utf8Terminal();
            FakeSystem::mostPerWrite = most;
            ASSERT_TRUE(Write(1, Cp949Of("메뉴\n선택: ")));
            EXPECT_EQ(FakeSystem::written[1], terminal ? "메뉴\n선택: " : Cp949Of("메뉴\n선택: "))
                << most << " bytes a write" << (terminal ? ", on a terminal" : "");
        }
    }
}

TEST_F(Posix, ReadGivesWhatTheSystemGivesAndZeroAtTheEnd)
{
    FakeSystem::typed = {"1 2 ", Cp949Of("한\n")};
    EXPECT_EQ(ReadToEnd(7), Cp949Of("1 2 한\n"));
}

// ---- Failures -------------------------------------------------------------------
// A failure is reported with errno set to the reason; what the system only
// asks to be repeated (EINTR, EAGAIN with a poll that comes back) is
// repeated and is no failure. Each on a pipe, on a UTF-8 terminal, whose
// conversion must pass failures on unchanged, and on a CP949 terminal,
// whose bytes pass as they are.

struct Failing
{
    const char* name;
    std::vector<int> faults;       // the calls of the kind tested, one after the other
    std::vector<int> pollFaults;   // the polls
    int error;                     // errno after the failure; 0: the call succeeds
    int polls;                     // how many polls are made
};

enum class Stream { kPipe, kTerminal, kCp949Terminal };

std::string StreamName(Stream stream)
{
    return stream == Stream::kPipe ? "pipe" : stream == Stream::kTerminal ? "utf8_terminal" : "cp949_terminal";
}

// A terminal at every stream, of the kind `stream` names; a pipe stays.
void Stage(Stream stream)
{
    if (stream == Stream::kTerminal)
        FakeSystem::Utf8Terminal();
    if (stream == Stream::kCp949Terminal) {
        FakeSystem::terminal = {true, true, true};
        FakeSystem::codeset = "EUC-KR";
        FakeSystem::environment = {{"LANG", "ko_KR.EUC-KR"}};
    }
}

class PosixWriteFails : public Posix, public testing::WithParamInterface<std::tuple<Failing, Stream>>
{
};

const Failing kWriteFailing[] = {
    {"refused_with_eio", {EIO}, {}, EIO, 0},
    {"refused_with_enospc", {ENOSPC}, {}, ENOSPC, 0},
    {"refused_with_epipe", {EPIPE}, {}, EPIPE, 0},
    // Reasons on either side of EINTR's number are failures too, never
    // repeated: a sealed file as standard output gives EPERM.
    {"refused_with_eperm", {EPERM}, {}, EPERM, 0},
    {"refused_with_enoent", {ENOENT}, {}, ENOENT, 0},
    {"refused_with_esrch", {ESRCH}, {}, ESRCH, 0},
    {"refused_with_ebadf", {EBADF}, {}, EBADF, 0},
    {"refused_with_eacces", {EACCES}, {}, EACCES, 0},
    {"refused_with_efbig", {EFBIG}, {}, EFBIG, 0},
    {"taking_nothing_is_eio", {kTakesNothing}, {}, EIO, 0},
    {"refused_after_one_that_took_part", {0, EIO}, {}, EIO, 0},
    {"interrupted_is_repeated", {EINTR, EINTR}, {}, 0, 0},
    {"not_now_waits_and_is_repeated", {EAGAIN}, {}, 0, 1},
    {"not_now_twice_waits_twice", {EAGAIN, EAGAIN}, {}, 0, 2},
    {"not_now_with_the_wait_interrupted_waits_again", {EAGAIN}, {EINTR}, 0, 2},
    {"not_now_with_the_wait_failing_fails", {EAGAIN}, {ENOMEM}, ENOMEM, 1},
    {"not_now_with_the_wait_failing_einval", {EAGAIN}, {EINVAL}, EINVAL, 1},
};

TEST_P(PosixWriteFails, ReportsOrRepeatsAsTheSystemSays)
{
    const auto& [failing, stream] = GetParam();
    Stage(stream);
    if (failing.faults.size() > 1 && failing.faults[0] == 0)
        FakeSystem::mostPerWrite = 3;
    FakeSystem::writeFaults.assign(failing.faults.begin(), failing.faults.end());
    FakeSystem::pollFaults.assign(failing.pollFaults.begin(), failing.pollFaults.end());
    errno = 0;
    const bool written = Write(1, Cp949Of("메뉴\n"));
    const int error = errno;
    if (failing.error == 0) {
        EXPECT_TRUE(written);
        EXPECT_EQ(FakeSystem::written[1], stream == Stream::kTerminal ? "메뉴\n" : Cp949Of("메뉴\n"));
    } else {
        EXPECT_FALSE(written);
        EXPECT_EQ(error, failing.error) << "expected " << std::strerror(failing.error) << ", got "
                                        << std::strerror(error);
    }
    ASSERT_EQ(FakeSystem::polls.size(), static_cast<std::size_t>(failing.polls));
    for (const pollfd& waited : FakeSystem::polls) {
        EXPECT_EQ(waited.fd, 1);
        EXPECT_EQ(waited.events, POLLOUT);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, PosixWriteFails,
                         testing::Combine(testing::ValuesIn(kWriteFailing),
                                          testing::Values(Stream::kPipe, Stream::kTerminal, Stream::kCp949Terminal)),
                         [](const testing::TestParamInfo<std::tuple<Failing, Stream>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_on_"
                                    + StreamName(std::get<1>(info.param));
                         });

// Standard error fails the same way, and waits for its own descriptor.
TEST_F(Posix, StandardErrorWaitsForItselfAndReportsItsFailures)
{
    for (bool terminal : {false, true}) {
        SetUp();
        if (terminal)
            FakeSystem::Utf8Terminal();
        FakeSystem::writeFaults = {EAGAIN, ENOSPC};
        errno = 0;
        EXPECT_FALSE(Write(2, Cp949Of("오류\n")));
        EXPECT_EQ(errno, ENOSPC);
        ASSERT_EQ(FakeSystem::polls.size(), 1u);
        EXPECT_EQ(FakeSystem::polls[0].fd, 2);
        EXPECT_EQ(FakeSystem::polls[0].events, POLLOUT);
    }
}

class PosixReadFails : public Posix, public testing::WithParamInterface<std::tuple<Failing, Stream>>
{
};

const Failing kReadFailing[] = {
    {"refused_with_eio", {EIO}, {}, EIO, 0},
    {"refused_with_eisdir", {EISDIR}, {}, EISDIR, 0},
    {"refused_with_econnreset", {ECONNRESET}, {}, ECONNRESET, 0},
    {"refused_with_eperm", {EPERM}, {}, EPERM, 0},
    {"refused_with_enoent", {ENOENT}, {}, ENOENT, 0},
    {"refused_with_esrch", {ESRCH}, {}, ESRCH, 0},
    {"refused_with_ebadf", {EBADF}, {}, EBADF, 0},
    {"refused_with_einval", {EINVAL}, {}, EINVAL, 0},
    {"interrupted_is_repeated", {EINTR, EINTR}, {}, 0, 0},
    {"not_now_waits_and_is_repeated", {EAGAIN}, {}, 0, 1},
    {"not_now_with_the_wait_interrupted_waits_again", {EAGAIN}, {EINTR}, 0, 2},
    {"not_now_with_the_wait_failing_fails", {EAGAIN}, {ENOMEM}, ENOMEM, 1},
};

TEST_P(PosixReadFails, ReportsOrRepeatsAsTheSystemSays)
{
    const auto& [failing, stream] = GetParam();
    Stage(stream);
    FakeSystem::readFaults.assign(failing.faults.begin(), failing.faults.end());
    FakeSystem::pollFaults.assign(failing.pollFaults.begin(), failing.pollFaults.end());
    FakeSystem::typed = {stream == Stream::kTerminal ? "한\n" : Cp949Of("한\n")};
    char into[64];
    std::size_t count = 99;
    errno = 0;
    const bool read = platform::ReadSome(into, sizeof into, count);
    const int error = errno;
    if (failing.error == 0) {
        EXPECT_TRUE(read);
        EXPECT_EQ(std::string(into, count), Cp949Of("한\n"));
    } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(error, failing.error) << "expected " << std::strerror(failing.error) << ", got "
                                        << std::strerror(error);
        // A failure is no end of input: what was typed is still read after it.
        EXPECT_EQ(ReadToEnd(), Cp949Of("한\n"));
    }
    ASSERT_EQ(FakeSystem::polls.size(), static_cast<std::size_t>(failing.polls));
    for (const pollfd& waited : FakeSystem::polls) {
        EXPECT_EQ(waited.fd, 0);
        EXPECT_EQ(waited.events, POLLIN);
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, PosixReadFails,
                         testing::Combine(testing::ValuesIn(kReadFailing),
                                          testing::Values(Stream::kPipe, Stream::kTerminal, Stream::kCp949Terminal)),
                         [](const testing::TestParamInfo<std::tuple<Failing, Stream>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_on_"
                                    + StreamName(std::get<1>(info.param));
                         });

// ---- The failure line ----------------------------------------------------------------
// On the terminal standard output is on, a failure after a prompt starts a
// line of its own; standard error anywhere else, and after a whole line,
// gets the line alone.

struct FailureLine
{
    const char* name;
    std::array<bool, 3> terminal;    // which streams are terminals (UTF-8)
    dev_t errorsDevice;              // the terminal standard error is on; standard output's is 1
    std::string shown;               // what standard output showed last
    bool writeFails = false;         // and then a write of standard output failed
    bool startsALine = false;        // the failure line starts with a line end
};

class PosixFailureLine : public Posix, public testing::WithParamInterface<FailureLine>
{
};

TEST_P(PosixFailureLine, StartsOnALineOfItsOwnAfterAPromptOnTheSameTerminal)
{
    const FailureLine& row = GetParam();
    FakeSystem::Utf8Terminal();
    FakeSystem::terminal = row.terminal;
    FakeSystem::device[2] = row.errorsDevice;
    out << EndLine;   // what an earlier test left in the buffer ends here
    out.Flush();
    out << row.shown;
    out.Flush();
    int error = EISDIR;
    if (row.writeFails) {
        FakeSystem::writeFaults = {EIO};
        out << "x";
        try {
            out.Flush();
            ADD_FAILURE() << "the write did not fail";
        } catch (const ConsoleError& failure) {
            error = failure.error;
        }
    }
    FakeSystem::written[2].clear();
    ReportFailure("what", error);
    const std::string line = std::string("employees: what: ") + std::strerror(error) + "\n";
    EXPECT_EQ(FakeSystem::written[2], (row.startsALine ? "\n" : "") + line);
}

const FailureLine kFailureLines[] = {
    {"after_a_prompt_on_the_same_terminal", {true, true, true}, 1, "prompt: ", false, true},
    {"after_a_whole_line_on_the_same_terminal", {true, true, true}, 1, "line\n", false, false},
    {"after_a_prompt_and_a_write_that_failed", {true, true, true}, 1, "prompt: ", true, true},
    {"standard_error_a_pipe", {true, true, false}, 1, "prompt: ", false, false},
    {"standard_output_a_pipe", {true, false, true}, 1, "prompt: ", false, false},
    {"standard_error_on_another_terminal", {true, true, true}, 2, "prompt: ", false, false},
};

INSTANTIATE_TEST_SUITE_P(Failures, PosixFailureLine, testing::ValuesIn(kFailureLines),
                         [](const testing::TestParamInfo<FailureLine>& info) { return std::string(info.param.name); });

// A character the keyboard holds when a read fails is still whole after it.
TEST_F(PosixKeyboard, FailedReadKeepsTheCharacterBeingTyped)
{
    FakeSystem::typed = {"a\xED\x95", "\x9C" "b"};
    char into[16];
    std::size_t count = 0;
    ASSERT_TRUE(platform::ReadSome(into, sizeof into, count));
    EXPECT_EQ(std::string(into, count), "a");
    FakeSystem::readFaults = {EIO};
    EXPECT_FALSE(platform::ReadSome(into, sizeof into, count));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ReadToEnd(), Cp949Of("한b"));
}

// poll answers at once for a descriptor it cannot wait on (macOS: POLLNVAL
// for a terminal) or one in error (POLLERR). Taking that for readiness, the
// streams would ask "not now" again at full speed; select waits instead,
// for the same descriptor and direction, and nothing is lost.
class PosixPollCannotWait : public Posix, public testing::WithParamInterface<std::tuple<short, Stream>>
{
protected:
    void SetUp() override
    {
        Posix::SetUp();
        if (std::get<1>(GetParam()) == Stream::kTerminal)
            FakeSystem::Utf8Terminal();
        FakeSystem::pollAnswer = std::get<0>(GetParam());
    }

    static void ExpectWaitedWithSelect(int descriptor, bool reading, std::size_t times)
    {
        EXPECT_EQ(FakeSystem::polls.size(), times);
        ASSERT_EQ(FakeSystem::selects.size(), times) << "one select for each poll that could not wait";
        for (const FakeSystem::Selected& selected : FakeSystem::selects) {
            EXPECT_EQ(selected.descriptor, descriptor);
            EXPECT_EQ(selected.reading, reading);
            EXPECT_EQ(selected.writing, !reading);
        }
    }
};

TEST_P(PosixPollCannotWait, ReadWaitsWithSelectAndLosesNothing)
{
    const bool terminal = std::get<1>(GetParam()) == Stream::kTerminal;
    FakeSystem::readFaults = {EAGAIN, EAGAIN, EAGAIN};
    FakeSystem::typed = {terminal ? "한\n" : Cp949Of("한\n")};
    EXPECT_EQ(ReadToEnd(), Cp949Of("한\n"));
    ExpectWaitedWithSelect(0, true, 3);
}

TEST_P(PosixPollCannotWait, WriteWaitsWithSelectAndLosesNothing)
{
    const bool terminal = std::get<1>(GetParam()) == Stream::kTerminal;
    FakeSystem::writeFaults = {EAGAIN, EAGAIN};
    EXPECT_TRUE(Write(1, Cp949Of("메뉴\n")));
    EXPECT_EQ(FakeSystem::written[1], terminal ? "메뉴\n" : Cp949Of("메뉴\n"));
    ExpectWaitedWithSelect(1, false, 2);
}

TEST_P(PosixPollCannotWait, SelectInterruptedWaitsAgain)
{
    FakeSystem::readFaults = {EAGAIN};
    FakeSystem::selectFaults = {EINTR};
    FakeSystem::typed = {"a"};
    EXPECT_EQ(ReadToEnd(), "a");
    EXPECT_EQ(FakeSystem::selects.size(), 2u);
}

TEST_P(PosixPollCannotWait, SelectFailingIsAFailureWithItsReason)
{
    FakeSystem::writeFaults = {EAGAIN};
    FakeSystem::selectFaults = {EBADF};
    errno = 0;
    EXPECT_FALSE(Write(2, Cp949Of("오류\n")));
    EXPECT_EQ(errno, EBADF);
    ASSERT_EQ(FakeSystem::selects.size(), 1u);
    EXPECT_EQ(FakeSystem::selects[0].descriptor, 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, PosixPollCannotWait,
                         testing::Combine(testing::Values(POLLNVAL, POLLERR, POLLERR | POLLOUT | POLLIN),
                                          testing::Values(Stream::kPipe, Stream::kTerminal)),
                         [](const testing::TestParamInfo<std::tuple<short, Stream>>& info) {
                             const short answer = std::get<0>(info.param);
                             const std::string name = answer == POLLNVAL ? "pollnval"
                                                      : answer == POLLERR ? "pollerr"
                                                                          : "pollerr_with_readiness";
                             return name + "_on_" + StreamName(std::get<1>(info.param));
                         });

// A poll that says the descriptor is ready is waited on no further.
TEST_F(Posix, ReadyPollNeedsNoSelect)
{
    FakeSystem::readFaults = {EAGAIN};
    FakeSystem::typed = {"a"};
    EXPECT_EQ(ReadToEnd(), "a");
    EXPECT_EQ(FakeSystem::polls.size(), 1u);
    EXPECT_TRUE(FakeSystem::selects.empty());
}

// ---- The system's reasons ------------------------------------------------------------

struct Reason
{
    const char* name;
    int error;
};

class PosixDescribeFailure : public Posix, public testing::WithParamInterface<Reason>
{
};

TEST_P(PosixDescribeFailure, GivesTheCLibrarysWords)
{
    std::array<char, 512> text;
    text.fill('#');
    platform::DescribeFailure(GetParam().error, text.data(), text.size());
    EXPECT_STREQ(text.data(), std::strerror(GetParam().error));
}

// A text too long for the room is cut, still ended with a NUL.
TEST_P(PosixDescribeFailure, CutsToTheRoomGiven)
{
    std::array<char, 8> text;
    text.fill('#');
    platform::DescribeFailure(GetParam().error, text.data(), 6);
    EXPECT_EQ(std::string(text.data()), std::string(std::strerror(GetParam().error)).substr(0, 5));
    EXPECT_EQ(text[6], '#') << "nothing written past the room";
}

INSTANTIATE_TEST_SUITE_P(Errors, PosixDescribeFailure,
                         testing::Values(Reason{"no_space", ENOSPC}, Reason{"is_a_directory", EISDIR},
                                         Reason{"no_memory", ENOMEM}, Reason{"io_error", EIO}),
                         [](const testing::TestParamInfo<Reason>& info) { return std::string(info.param.name); });

TEST_F(Posix, DescribeFailureWordsAreTheCLibrarysEnglish)
{
    std::array<char, 512> text;
    platform::DescribeFailure(ENOSPC, text.data(), text.size());
    EXPECT_STREQ(text.data(), "No space left on device");
    platform::DescribeFailure(EISDIR, text.data(), text.size());
    EXPECT_STREQ(text.data(), "Is a directory");
    platform::DescribeFailure(ENOMEM, text.data(), text.size());
    EXPECT_STREQ(text.data(), "Cannot allocate memory");
}

}  // namespace
