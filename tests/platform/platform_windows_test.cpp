// The Windows streams (src/platform_windows.cpp) against a stand-in console
// and stand-in descriptors in place of the system calls they make: what is
// written to a console is recorded per handle, what is typed comes in the
// pieces a test chooses, and any call can refuse with the code the test
// names. The conversions and the system's words for a failure stay the
// system's own, so what a test expects is what the system itself makes of
// the text. Runs under Wine when cross-compiled.

#include "console.h"
#include "platform.h"
#include "platform_windows.h"

#include "cp949_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- The system's own conversions -------------------------------------------
// What a test expects, made with the same calls of the system the streams use.

constexpr UINT kCodePage = 949;

// `bytes` as a console shows them: as the system converts them on their
// own, a lead byte that it cannot show alone as '?'.
std::wstring Shown(const std::string& bytes)
{
    if (bytes.empty())
        return L"";
    // A control byte of the data (C0 but the line end, and DEL) would act
    // on the console: it shows as '?'.
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1 && ((first < 0x20 && first != '\n') || first == 0x7F))
        return L"?";
    std::wstring wide(bytes.size(), L'\0');
    const int count = MultiByteToWideChar(kCodePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                          static_cast<int>(wide.size()));
    if (count <= 0)
        return bytes.size() == 1 ? L"?" : L"<the system could not convert this>";
    wide.resize(static_cast<std::size_t>(count));
    return wide;
}

// Whole characters as a console shows them: every LF as CR LF.
std::wstring OnScreen(const std::string& text)
{
    std::wstring shown;
    for (wchar_t unit : Shown(text)) {
        if (unit == L'\n')
            shown += L'\r';
        shown += unit;
    }
    return shown;
}

// UTF-16 as the program reads it: CP949, '?' for what CP949 lacks.
std::string Cp949(const std::wstring& wide)
{
    if (wide.empty())
        return "";
    std::string bytes(2 * wide.size(), '\0');
    const int count = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                          bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return bytes;
}

// The system's words for `code`, on one line without the blanks and line end
// it ends with, in CP949.
std::string SystemReason(DWORD code)
{
    wchar_t reason[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS
                                      | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, code, 0, reason, 512, nullptr);
    while (length > 0 && std::wcschr(L" \t\r\n", reason[length - 1]) != nullptr)
        --length;
    if (length == 0)
        return "<the system has no words for code " + std::to_string(code) + ">";
    return Cp949(std::wstring(reason, length));
}

// The CP949 bytes of a Hangul syllable, one of all 11,172 (each in CP949),
// taken in a scattered order so that a text of them meets every trail range.
const std::string& Syllable(std::size_t index)
{
    static const std::vector<std::string> syllables = [] {
        std::vector<std::string> all;
        for (wchar_t unit = 0xAC00; unit <= 0xD7A3; ++unit)
            all.push_back(Cp949(std::wstring(1, unit)));
        return all;
    }();
    return syllables[index * 37 % syllables.size()];
}

wchar_t SyllableUnit(std::size_t index)
{
    return static_cast<wchar_t>(0xAC00 + index * 37 % 11172);
}

// `size` bytes of text without line ends: ASCII, or Hangul syllables (after
// one 'x' when `size` is odd, so that syllables meet a buffer's end at both
// offsets).
enum class Fill { kAscii, kHangul };

std::string Filler(Fill fill, std::size_t size)
{
    std::string text;
    if (fill == Fill::kAscii) {
        for (std::size_t at = 0; at < size; ++at)
            text += static_cast<char>('a' + at % 26);
        return text;
    }
    if (size % 2 == 1)
        text += 'x';
    for (std::size_t at = 0; text.size() < size; ++at)
        text += Syllable(at);
    return text;
}

std::wstring AsciiUnits(std::size_t count)
{
    std::wstring units;
    for (std::size_t at = 0; at < count; ++at)
        units += static_cast<wchar_t>(L'a' + at % 26);
    return units;
}

std::wstring HangulUnits(std::size_t count)
{
    std::wstring units;
    for (std::size_t at = 0; at < count; ++at)
        units += SyllableUnit(at);
    return units;
}

std::string Hex(const std::string& bytes)
{
    std::string hex;
    for (unsigned char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        hex += digits;
    }
    return hex;
}

std::string Hex(const std::wstring& units)
{
    std::string hex;
    for (wchar_t unit : units) {
        char digits[6];
        std::snprintf(digits, sizeof digits, "%04X ", static_cast<unsigned>(unit));
        hex += digits;
    }
    return hex;
}

// Two long texts compared where they first differ, not printed whole.
template <typename Text>
::testing::AssertionResult Same(const Text& shown, const Text& expected)
{
    if (shown == expected)
        return ::testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(shown.begin(), shown.begin() + std::min(shown.size(), expected.size()), expected.begin()).first
        - shown.begin());
    const std::size_t from = at < 8 ? 0 : at - 8;
    return ::testing::AssertionFailure() << "got " << shown.size() << ", expected " << expected.size()
                                         << "; first difference at " << at << ":\n  got      "
                                         << Hex(shown.substr(from, 24)) << "\n  expected "
                                         << Hex(expected.substr(from, 24));
}

// ---- The stand-in system ----------------------------------------------------
// Descriptors 0, 1 and 2 have handles of their own; which are consoles is the
// test's choice. Every call that could loop forever on a fault gives up after
// a bound, so that the fault fails its test instead of hanging it.

struct Typed
{
    std::wstring units;   // handed out in as many reads as the reader's size needs
    DWORD failure = 0;    // not 0: this read fails, with this code
};

struct Stand
{
    bool console[3] = {true, true, true};

    // Console output.
    std::wstring screen[3];            // what each console was given
    std::wstring elsewhere;            // what a second stand-in was given
    int consoleWrites = 0;
    DWORD longestWrite = 0;            // the most units asked for in one call
    int refuseCall = 0;                // this write (1 for the first) is refused ...
    DWORD refuseWith = 0;              // ... with this code
    bool takeNothing = false;          // every write takes no unit, and says so
    DWORD takeAtMost = std::numeric_limits<DWORD>::max();

    // Console input.
    std::deque<Typed> typed;           // none left: the console has closed
    int consoleReads = 0;

    // Redirected descriptors.
    std::string bytesIn;
    std::size_t bytesInAt = 0;
    std::string bytesOut[3];
    unsigned bytesAtMost = std::numeric_limits<unsigned>::max();   // per _read or _write
    int byteWrites = 0;
    bool writeNothing = false;         // _write returns 0
    int writeErrno = 0;                // not 0: _write fails with this errno ...
    unsigned long writeCode = 0;       // ... and this _doserrno
    int readErrno = 0;
    unsigned long readCode = 0;

    DWORD lastError = 0;               // GetLastError
    unsigned long runtimeError = 0;    // _doserrno
};

Stand stand;

constexpr int kBound = 200000;   // more calls than any test needs

int DescriptorOf(HANDLE handle)
{
    const auto value = reinterpret_cast<std::intptr_t>(handle);
    if (value != 0x40 && value != 0x48 && value != 0x50) {
        ADD_FAILURE() << "a console call with a handle no descriptor gave: " << value;
        return 0;
    }
    return static_cast<int>((value - 0x40) / 8);
}

std::intptr_t StandInOsHandle(int descriptor)
{
    return 0x40 + 8 * descriptor;
}

bool StandInGetConsoleMode(HANDLE console, DWORD* mode)
{
    *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return stand.console[DescriptorOf(console)];
}

bool StandInWriteConsole(HANDLE console, const wchar_t* text, DWORD count, DWORD* written)
{
    *written = 0;
    ++stand.consoleWrites;
    stand.longestWrite = std::max(stand.longestWrite, count);
    if (stand.consoleWrites == stand.refuseCall || stand.consoleWrites > kBound) {
        stand.lastError = stand.consoleWrites > kBound ? ERROR_GEN_FAILURE : stand.refuseWith;
        return false;
    }
    if (stand.takeNothing)
        return true;
    *written = std::min(count, stand.takeAtMost);
    stand.screen[DescriptorOf(console)].append(text, *written);
    return true;
}

// What the streams had left to show when they were reset goes through the
// system they were decided with, never through the next one.
bool WriteConsoleElsewhere(HANDLE, const wchar_t* text, DWORD count, DWORD* written)
{
    stand.elsewhere.append(text, count);
    *written = count;
    return true;
}

bool StandInReadConsole(HANDLE console, wchar_t* into, DWORD size, DWORD* count)
{
    EXPECT_EQ(DescriptorOf(console), 0);
    *count = 0;
    if (++stand.consoleReads > kBound) {
        stand.lastError = ERROR_GEN_FAILURE;
        return false;
    }
    if (stand.typed.empty())
        return true;
    Typed& next = stand.typed.front();
    if (next.failure != 0) {
        stand.lastError = next.failure;
        stand.typed.pop_front();
        return false;
    }
    *count = static_cast<DWORD>(std::min<std::size_t>(size, next.units.size()));
    std::copy(next.units.begin(), next.units.begin() + *count, into);
    next.units.erase(0, *count);
    if (next.units.empty())
        stand.typed.pop_front();
    return true;
}

int StandInRead(int descriptor, void* into, unsigned size)
{
    EXPECT_EQ(descriptor, 0);
    if (stand.readErrno != 0) {
        errno = stand.readErrno;
        stand.runtimeError = stand.readCode;
        return -1;
    }
    const std::size_t count = std::min<std::size_t>({size, stand.bytesAtMost, stand.bytesIn.size() - stand.bytesInAt});
    std::memcpy(into, stand.bytesIn.data() + stand.bytesInAt, count);
    stand.bytesInAt += count;
    return static_cast<int>(count);
}

int StandInWrite(int descriptor, const void* bytes, unsigned size)
{
    if (++stand.byteWrites > kBound || stand.writeErrno != 0) {
        errno = stand.writeErrno != 0 ? stand.writeErrno : EIO;
        stand.runtimeError = stand.writeErrno != 0 ? stand.writeCode : ERROR_GEN_FAILURE;
        return -1;
    }
    if (stand.writeNothing)
        return 0;
    const unsigned count = std::min(size, stand.bytesAtMost);
    stand.bytesOut[descriptor].append(static_cast<const char*>(bytes), count);
    return static_cast<int>(count);
}

DWORD StandInLastError()
{
    return stand.lastError;
}

unsigned long StandInRuntimeError()
{
    return stand.runtimeError;
}

platform::WindowsSystem StandInSystem()
{
    return platform::WindowsSystem{StandInOsHandle, StandInGetConsoleMode, StandInWriteConsole,
                                   StandInReadConsole,  StandInRead, StandInWrite,
                                   StandInLastError,    StandInRuntimeError};
}

// Every test starts with the stand-in's streams decided afresh (a screen
// left by the test before has already shown what it held) and ends with the
// system's own.
class StandInConsole : public ::testing::Test
{
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { platform::UseSystem(platform::RealSystem()); }

    // Streams decided afresh on a stand-in with nothing recorded yet.
    static void Fresh(const Stand& start = Stand{})
    {
        platform::UseSystem(StandInSystem());
        stand = start;
    }

    static bool Write(int descriptor, const std::string& bytes)
    {
        return platform::WriteAll(descriptor, bytes.data(), bytes.size());
    }

    // The reason DescribeFailure gives for `error`, checked to be one line
    // with nothing trailing.
    static std::string Reason(int error)
    {
        char text[512];
        std::memset(text, '#', sizeof text);
        platform::DescribeFailure(error, text, sizeof text);
        const std::string reason(text, strnlen(text, sizeof text));
        EXPECT_LT(reason.size(), sizeof text) << "no NUL";
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << "not one line: " << Hex(reason);
        EXPECT_TRUE(reason.empty() || std::strchr(" \t", reason.back()) == nullptr) << "blank at the end: " << Hex(reason);
        return reason;
    }

    struct Reading
    {
        std::string bytes;
        bool failed = false;
        int error = 0;
    };

    // Standard input until its end or a failure, `size` bytes asked at a time,
    // into a buffer followed by room for more than one read's conversion, where
    // nothing may be written.
    static Reading ReadToEnd(std::size_t size)
    {
        constexpr std::ptrdiff_t kPastTheEnd = 16 * 1024;
        Reading reading;
        std::vector<char> into(size + kPastTheEnd, '#');
        for (int reads = 0; reads < kBound; ++reads) {
            std::size_t count = 0;
            errno = 0;
            if (!platform::ReadSome(into.data(), size, count)) {
                reading.failed = true;
                reading.error = errno;
                return reading;
            }
            if (count > size || std::count(into.begin() + size, into.end(), '#') != kPastTheEnd) {
                ADD_FAILURE() << "asked for " << size << " bytes, given " << count;
                return reading;
            }
            if (count == 0)
                return reading;
            reading.bytes.append(into.data(), count);
        }
        ADD_FAILURE() << "the input never ended";
        return reading;
    }
};

// ---- A console's characters -------------------------------------------------
// The program writes CP949 in blocks that end wherever its buffer is full.
// Every character must show as the system converts it on its own, wherever a
// block ended, and nothing may stay behind but a lead byte that ended one.

class ConsoleOutput : public StandInConsole
{
protected:
    // Runs check(outIsConsole, errorIsConsole) on streams decided afresh for
    // each of the four ways standard output and standard error can be: on
    // the console or redirected.
    template <typename Check>
    static void OnEachWayTheStreamsCanBe(Check check)
    {
        for (bool outIsConsole : {false, true}) {
            for (bool errorIsConsole : {false, true}) {
                SCOPED_TRACE(std::string("standard output ") + (outIsConsole ? "a console" : "redirected")
                             + ", standard error " + (errorIsConsole ? "a console" : "redirected"));
                Stand start;
                start.console[1] = outIsConsole;
                start.console[2] = errorIsConsole;
                Fresh(start);
                check(outIsConsole, errorIsConsole);
            }
        }
    }
};

TEST_F(ConsoleOutput, EveryDoubleByteCharacterWhereverAWriteEnds)
{
    // Written between 'A' and 'B', the block ending before the character,
    // between its two bytes, and after it.
    std::vector<std::string> wrong;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            if ((trail > 0x5A && trail < 0x61) || (trail > 0x7A && trail < 0x81))
                continue;
            const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            const std::wstring expected = L"A" + Shown(character) + L"B";
            for (std::size_t cut : {1, 2, 3}) {
                const std::string text = "A" + character + "B";
                stand.screen[1].clear();
                const bool written = Write(1, text.substr(0, cut)) && Write(1, text.substr(cut));
                if ((!written || stand.screen[1] != expected) && wrong.size() < 20)
                    wrong.push_back(Hex(character) + "cut after byte " + std::to_string(cut) + ": shown "
                                    + Hex(stand.screen[1]) + "expected " + Hex(expected));
            }
        }
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST_F(ConsoleOutput, LeadByteEndingAWriteMeetsWhatComesNext)
{
    struct Next
    {
        const char* name;
        char byte;
        bool trail;   // it completes the character
    };
    const Next nexts[] = {
        {"first of the upper trail range", 0x41, true},  {"last of the upper trail range", 0x5A, true},
        {"first of the lower trail range", 0x61, true},  {"last of the lower trail range", 0x7A, true},
        {"first of the high trail range", '\x81', true}, {"last of the high trail range", '\xFE', true},
        {"'@' before the upper range", '@', false},      {"'[' after the upper range", '[', false},
        {"'`' before the lower range", '`', false},      {"'{' after the lower range", '{', false},
        {"DEL", 0x7F, false},                            {"0x80 before the high range", '\x80', false},
        {"0xFF after the high range", '\xFF', false},    {"a digit", '7', false},
    };
    for (int lead : {0x81, 0xA1, 0xB0, 0xC6, 0xC9, 0xFE}) {
        for (const Next& next : nexts) {
            const std::string leadByte(1, static_cast<char>(lead));
            const std::string nextByte(1, next.byte);
            const std::wstring expected = L"x"
                                          + (next.trail ? Shown(leadByte + nextByte) : Shown(leadByte) + Shown(nextByte))
                                          + L"y";
            for (bool oneWrite : {false, true}) {
                SCOPED_TRACE(Hex(leadByte) + "then " + next.name + (oneWrite ? ", one write" : ", the next write"));
                Fresh();
                if (oneWrite) {
                    EXPECT_TRUE(Write(1, "x" + leadByte + nextByte + "y"));
                } else {
                    EXPECT_TRUE(Write(1, "x" + leadByte));
                    EXPECT_EQ(stand.screen[1], L"x") << "the lead byte waits for the next write";
                    EXPECT_TRUE(Write(1, nextByte + "y"));
                }
                EXPECT_EQ(Hex(stand.screen[1]), Hex(expected));
            }
        }
    }
}

TEST_F(ConsoleOutput, BytesThatLeadNothingAreShownAtOnce)
{
    // Which bytes lead a character is the system's word for code page 949.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        Fresh();
        const std::string alone(1, static_cast<char>(byte));
        EXPECT_TRUE(Write(1, alone));
        if (IsDBCSLeadByteEx(kCodePage, static_cast<BYTE>(byte))) {
            EXPECT_EQ(stand.screen[1], L"");
            EXPECT_TRUE(Write(1, "\n"));
            EXPECT_EQ(Hex(stand.screen[1]), Hex(Shown(alone) + L"\r\n"));
        } else {
            EXPECT_EQ(Hex(stand.screen[1]), Hex(byte == '\n' ? L"\r\n" : Shown(alone)));
        }
    }
}

TEST_F(ConsoleOutput, LeadByteLeftAtTheEndIsShownWhenTheStreamsAreReset)
{
    EXPECT_TRUE(Write(1, "a\xB0"));
    EXPECT_TRUE(Write(2, "b\xFE"));
    EXPECT_EQ(stand.screen[1], L"a");
    platform::UseSystem(StandInSystem());
    EXPECT_EQ(Hex(stand.screen[1]), Hex(L"a" + Shown("\xB0")));
    EXPECT_EQ(Hex(stand.screen[2]), Hex(L"b" + Shown("\xFE")));

    // Through the system it was written with.
    EXPECT_TRUE(Write(1, "c\xC9"));
    platform::WindowsSystem next = StandInSystem();
    next.writeConsole = WriteConsoleElsewhere;
    platform::UseSystem(next);
    EXPECT_EQ(Hex(stand.screen[1]), Hex(L"a" + Shown("\xB0") + L"c" + Shown("\xC9")));
    EXPECT_EQ(stand.elsewhere, L"");

    // With nothing held back, nothing more is written.
    Fresh();
    EXPECT_TRUE(Write(1, "\xB0\xA1\n"));
    platform::UseSystem(StandInSystem());
    EXPECT_EQ(stand.screen[1], L"가\r\n");
    EXPECT_EQ(stand.consoleWrites, 1);
}

TEST_F(ConsoleOutput, CharactersShownAsTheSystemShowsThem)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring shown;
    };
    const Case cases[] = {
        {"the last character before '[' (81 5A)", "\x81\x5A", L"갴"},
        {"the last character before '{' (81 7A)", "\x81\x7A", L"걕"},
        {"Hangul and ASCII", Cp949Of("이름 : 홍길동\n"), L"이름 : 홍길동\r\n"},
        {"a pair CP949 leaves undefined", "x\xA2\xE8y\n", L"x" + Shown("\xA2\xE8") + L"y\r\n"},
        {"a lone 0xFE does not eat the byte after it", "x\xFE[y", L"x" + Shown("\xFE") + L"[y"},
        {"a lone lead byte before a line end", "x\xB0\n", L"x" + Shown("\xB0") + L"\r\n"},
        {"lone lead bytes in a row", "\xB0[\xB0{\xFE\x80", Shown("\xB0") + L"[" + Shown("\xB0") + L"{"
                                                             + Shown("\xFE") + Shown("\x80")},
        // Control bytes of the data would act on the console (clear it,
        // retitle the window, make a terminal answer as if typed): each shows
        // as '?'. The line end stays CR LF.
        {"a NUL shows as '?'", std::string("a\0b", 3), L"a?b"},
        {"escape sequences, BEL, tab, CR, DEL", "\x1b[2J\x1b]0;x\x07\t\r\x1a\x7f\n", L"?[2J?]0;x?????\r\n"},
        {"every other C0 byte", "\x01\x02\x08\x0b\x0c\x0e\x1f", L"???????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        EXPECT_TRUE(Write(1, c.bytes));
        EXPECT_EQ(Hex(stand.screen[1]), Hex(c.shown));
    }
}

// ---- Line ends and long texts -----------------------------------------------
// Bytes gather in a buffer of 2,048, are converted into one of 4,096 units,
// and go to the console in writes of at most 8,192 units. A line end (two
// units) at any position around any of those ends must show as CR LF once,
// with nothing lost or shown twice.

TEST_F(ConsoleOutput, LineEndsAroundEveryBufferEnd)
{
    for (std::size_t end : {2048, 4096, 8192, 16384}) {
        for (std::size_t at = end - 4; at <= end + 4; ++at) {
            for (Fill fill : {Fill::kAscii, Fill::kHangul}) {
                for (const char* lineEnds : {"\n", "\n\n"}) {
                    const std::string text = Filler(fill, at) + lineEnds + Filler(fill, 101) + "\n";
                    for (std::size_t piece : {text.size(), std::size_t{1000}}) {
                        SCOPED_TRACE("line end after " + std::to_string(at) + (fill == Fill::kAscii ? " ASCII" : " Hangul")
                                     + " bytes, " + std::to_string(std::strlen(lineEnds)) + " of them, writes of "
                                     + std::to_string(piece));
                        Fresh();
                        for (std::size_t from = 0; from < text.size(); from += piece)
                            EXPECT_TRUE(Write(1, text.substr(from, piece)));
                        EXPECT_TRUE(Same(stand.screen[1], OnScreen(text)));
                    }
                }
            }
        }
    }
}

TEST_F(ConsoleOutput, TextsLongerThanEveryBuffer)
{
    std::string name;
    for (std::size_t at = 0; name.size() < 3000; ++at)
        name += Syllable(at);
    std::string hundredKilobytes;
    for (std::size_t line = 0; hundredKilobytes.size() < 100 * 1024; ++line) {
        hundredKilobytes += std::to_string(line) + " ";
        for (std::size_t at = 0; at < line % 90; ++at)
            hundredKilobytes += line % 3 == 0 ? std::string(1, 'a' + at % 26) : Syllable(line * 91 + at);
        hundredKilobytes += "\n";
    }
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t piece;   // the program's blocks
    };
    const Case cases[] = {
        {"a name of 3,000 bytes in one write", Cp949Of("이름 : ") + name + "\n", 64 * 1024},
        {"100 KB in the program's blocks", hundredKilobytes, 64 * 1024},
        {"100 KB in odd blocks", hundredKilobytes, 777},
    };
    for (const Case& c : cases) {
        for (DWORD takeAtMost : {std::numeric_limits<DWORD>::max(), DWORD{1000}, DWORD{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", the console taking at most " + std::to_string(takeAtMost)
                         + " units a call");
            Stand start;
            start.takeAtMost = takeAtMost;
            Fresh(start);
            for (std::size_t from = 0; from < c.text.size(); from += c.piece)
                EXPECT_TRUE(Write(1, c.text.substr(from, c.piece)));
            EXPECT_TRUE(Same(stand.screen[1], OnScreen(c.text)));
            EXPECT_LE(stand.longestWrite, 8192u);
        }
    }
}

// ---- Which streams are consoles ---------------------------------------------

TEST_F(ConsoleOutput, EachStreamDecidedByItself)
{
    OnEachWayTheStreamsCanBe([](bool outIsConsole, bool errorIsConsole) {
        EXPECT_TRUE(Write(1, Cp949Of("출력\n")));
        EXPECT_TRUE(Write(2, Cp949Of("오류\n")));
        EXPECT_EQ(stand.screen[1], outIsConsole ? L"출력\r\n" : L"");
        EXPECT_EQ(stand.bytesOut[1], outIsConsole ? "" : Cp949Of("출력\n"));
        EXPECT_EQ(stand.screen[2], errorIsConsole ? L"오류\r\n" : L"");
        EXPECT_EQ(stand.bytesOut[2], errorIsConsole ? "" : Cp949Of("오류\n"));
    });
}

// A failure line after a prompt starts a line of its own where standard
// output and standard error are on the console, which a process has one of;
// redirected, standard error gets the line alone.
TEST_F(ConsoleOutput, FailureLineAfterAPromptStartsALineOfItsOwnOnTheConsole)
{
    OnEachWayTheStreamsCanBe([](bool outIsConsole, bool errorIsConsole) {
        out << EndLine << Cp949Of("선택: ");
        out.Flush();
        ReportFailure("what", ENOSPC);
        const std::string line = "employees: what: " + Reason(ENOSPC) + "\n";
        if (errorIsConsole)
            EXPECT_EQ(stand.screen[2], OnScreen((outIsConsole ? "\n" : "") + line));
        else
            EXPECT_EQ(stand.bytesOut[2], line);
    });
}

// ---- A console's failures ---------------------------------------------------
// The reason is the system's words for the code the console call left, never
// the C runtime's, never a code from before.

TEST_F(ConsoleOutput, RefusedWriteGivesTheConsolesReason)
{
    for (DWORD code : {ERROR_NO_DATA, ERROR_INVALID_HANDLE, ERROR_BROKEN_PIPE}) {
        SCOPED_TRACE(code);
        Stand start;
        start.refuseCall = 1;
        start.refuseWith = code;
        start.runtimeError = ERROR_OUT_OF_PAPER;   // what the C runtime last said: not this failure
        Fresh(start);
        errno = 0;
        EXPECT_FALSE(Write(1, Cp949Of("가\n")));
        const int error = errno;
        EXPECT_NE(error, 0);
        EXPECT_EQ(Reason(error), SystemReason(code));
    }
}

TEST_F(ConsoleOutput, RefusalOfAnyWriteALongTextTakesFailsIt)
{
    // Lines that end at the end of the converted units, and more than they
    // hold: the writes a line end, a full buffer and the end of the block
    // each make.
    const std::string text = Filler(Fill::kAscii, 4095) + "\n" + Filler(Fill::kHangul, 6000) + "\n"
                             + Filler(Fill::kAscii, 9000) + "\n\n";
    EXPECT_TRUE(Write(1, text));
    const int writes = stand.consoleWrites;
    EXPECT_GE(writes, 3);
    for (int refused = 1; refused <= writes; ++refused) {
        SCOPED_TRACE("write " + std::to_string(refused) + " of " + std::to_string(writes) + " refused");
        Stand start;
        start.refuseCall = refused;
        start.refuseWith = ERROR_NO_DATA;
        Fresh(start);
        EXPECT_FALSE(Write(1, text));
        EXPECT_EQ(stand.consoleWrites, refused) << "written to again after it refused";
        EXPECT_EQ(Reason(errno), SystemReason(ERROR_NO_DATA));
    }
}

TEST_F(ConsoleOutput, WriteThatTakesNothingFails)
{
    // After a refusal, so that the reason cannot be left from it.
    Stand start;
    start.refuseCall = 1;
    start.refuseWith = ERROR_NO_DATA;
    Fresh(start);
    EXPECT_FALSE(Write(1, Cp949Of("가\n")));
    stand.takeNothing = true;
    errno = 0;
    EXPECT_FALSE(Write(1, Cp949Of("나\n")));
    const int error = errno;
    EXPECT_NE(error, 0);
    EXPECT_EQ(stand.consoleWrites, 2) << "written to again after it took nothing";
    const std::string reason = Reason(error);
    EXPECT_NE(reason, "");
    EXPECT_NE(reason, SystemReason(ERROR_NO_DATA));
}

// ---- Typed input ------------------------------------------------------------
// ReadConsoleW gives at most 4,096 units a call: a line, or as much of a long
// one as fits, the rest the next call. The program reads CP949 as the C
// runtime's text mode gives it: CR LF as LF, Ctrl-Z the end of input, a
// character CP949 lacks (one outside the BMP is two units) as one '?'.

class ConsoleInput : public StandInConsole
{
};

TEST_F(ConsoleInput, TypedTextAsTheProgramReadsIt)
{
    struct Case
    {
        const char* name;
        std::vector<Typed> typed;
        std::wstring read;       // converted to CP949 by the system
        std::size_t left = 0;    // reads that must never be made
    };
    const std::wstring crlf = L"\r\n";
    const Case cases[] = {
        // Longer than one read.
        {"6,000 ASCII characters", {{AsciiUnits(6000) + crlf}}, AsciiUnits(6000) + L"\n"},
        {"2,500 Hangul syllables", {{HangulUnits(2500) + crlf}}, HangulUnits(2500) + L"\n"},
        {"5,000 Hangul syllables", {{HangulUnits(5000) + crlf}}, HangulUnits(5000) + L"\n"},
        {"Hangul, then ASCII", {{HangulUnits(2500) + AsciiUnits(6000) + crlf}},
         HangulUnits(2500) + AsciiUnits(6000) + L"\n"},
        {"CR LF cut by the read's size", {{AsciiUnits(4095) + crlf + L"b\r\n"}}, AsciiUnits(4095) + L"\nb\n"},
        {"a pair cut by the read's size", {{AsciiUnits(4095) + L"\xD83C\xDFFF" + crlf}}, AsciiUnits(4095) + L"?\n"},
        // Characters CP949 lacks.
        {"U+FFFF, U+10000, U+1F3FF, U+10FFFD",
         {{L"a\xFFFF" L"b\xD800\xDC00" L"c\xD83C\xDFFF" L"d\xDBFF\xDFFD" L"e\r\n"}},
         L"a\xFFFF" L"b?c?d?e\n"},
        {"the ends of the surrogate ranges",
         {{L"\xD7FF\xDC00|\xDBFF\xDC00|\xD800\xDFFF|\xDC00\xDC00|\xD800\xE000|\xDFFF\xE000\r\n"}},
         L"\xD7FF?|?|?|??|?\xE000|?\xE000\n"},
        {"lone halves", {{L"a\xD800" L"b\xDC00" L"c\xDBFF\r\n"}}, L"a?b?c?\n"},
        {"a pair cut between reads", {{L"a\xD83C"}, {L"\xDFFF" L"b\r\n"}}, L"a?b\n"},
        {"a first half ending a read, no second", {{L"a\xD800"}, {L"b\r\n"}}, L"a?b\n"},
        {"a read of nothing but a first half", {{L"\xD83C"}, {L"\xDFFF\r\n"}}, L"?\n"},
        {"look-alikes, never in their place", {{L"\x00C0\x00A6\r\n"}}, L"??\n"},
        {"Hangul and ASCII", {{L"홍길동 42\r\n"}}, L"홍길동 42\n"},
        // Line ends.
        {"an empty line", {{crlf}}, L"\n"},
        {"CR LF cut between reads", {{L"ab\r"}, {L"\ncd\r\n"}}, L"ab\ncd\n"},
        {"a read of nothing but a CR", {{L"ab\r\n"}, {L"\r"}, {L"\ncd\r\n"}}, L"ab\n\ncd\n"},
        {"CR alone", {{L"a\rb\r\n"}}, L"a\rb\n"},
        {"CR alone ending a read", {{L"a\r"}, {L"b\r\n"}}, L"a\rb\n"},
        {"CR CR LF", {{L"a\r\r\n"}}, L"a\r\n"},
        // Ctrl-Z, and a console that closes.
        {"Ctrl-Z at the start of a line", {{L"\x1A\r\n"}, {L"more\r\n"}}, L"", 1},
        {"Ctrl-Z after text keeps the text", {{L"abc\x1A" L"def\r\n"}, {L"more\r\n"}}, L"abc", 1},
        {"Ctrl-Z after Hangul keeps it", {{L"가나\x1A" L"다\r\n"}}, L"가나"},
        {"Ctrl-Z alone, after a line", {{L"line\r\n"}, {L"\x1A"}, {L"more\r\n"}}, L"line\n", 1},
        {"Ctrl-Z twice", {{L"\x1A\x1A"}, {L"more"}}, L"", 1},
        {"Ctrl-Z after a first half", {{L"a\xD800"}, {L"\x1A"}}, L"a?"},
        {"the console closes after a line", {{L"abc\r\n"}}, L"abc\n"},
        {"the console closes at once", {}, L""},
    };
    for (const Case& c : cases) {
        // The caller asks for fewer bytes than a converted line, or for more.
        for (std::size_t size : {4, 5, 64 * 1024}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes a call");
            Stand start;
            start.typed.assign(c.typed.begin(), c.typed.end());
            Fresh(start);
            const Reading reading = ReadToEnd(size);
            EXPECT_FALSE(reading.failed);
            EXPECT_TRUE(Same(reading.bytes, Cp949(c.read)));
            // The end stays: the console is not read again.
            const int reads = stand.consoleReads;
            const Reading more = ReadToEnd(8);
            EXPECT_FALSE(more.failed);
            EXPECT_EQ(more.bytes, "");
            EXPECT_EQ(stand.consoleReads, reads);
            EXPECT_EQ(stand.typed.size(), c.left);
        }
    }
}

TEST_F(ConsoleInput, FailedReadIsNoEndOfInput)
{
    for (DWORD code : {ERROR_INVALID_HANDLE, ERROR_OPERATION_ABORTED, ERROR_NOT_ENOUGH_MEMORY}) {
        SCOPED_TRACE(code);
        Stand start;
        start.typed = {{L"abc\r\n"}, {L"", code}};
        start.runtimeError = ERROR_OUT_OF_PAPER;
        Fresh(start);
        const Reading reading = ReadToEnd(64 * 1024);
        EXPECT_EQ(reading.bytes, "abc\n");
        EXPECT_TRUE(reading.failed);
        EXPECT_NE(reading.error, 0);
        EXPECT_EQ(Reason(reading.error), SystemReason(code));
    }
}

// ---- Redirected streams -----------------------------------------------------
// A pipe or a file gets the bytes as they are, through the C runtime, whose
// _doserrno holds the system's code for a failure.

class Redirected : public StandInConsole
{
protected:
    void SetUp() override
    {
        Stand start;
        start.console[0] = start.console[1] = start.console[2] = false;
        Fresh(start);
    }
};

TEST_F(Redirected, BytesPassAsTheyAre)
{
    const std::string text = Cp949Of("이름\n") + "\xB0[\r\n\x1A" + Filler(Fill::kHangul, 5001);
    for (unsigned atMost : {std::numeric_limits<unsigned>::max(), 3u}) {
        SCOPED_TRACE("at most " + std::to_string(atMost) + " bytes a call");
        Stand start;
        start.console[0] = start.console[1] = start.console[2] = false;
        start.bytesAtMost = atMost;
        start.bytesIn = text;
        Fresh(start);
        EXPECT_TRUE(Write(1, text.substr(0, 7)));
        EXPECT_TRUE(Write(1, text.substr(7)));
        platform::UseSystem(StandInSystem());
        EXPECT_TRUE(Same(stand.bytesOut[1], text));
        EXPECT_EQ(stand.screen[1], L"");
        Fresh(start);
        const Reading reading = ReadToEnd(5);
        EXPECT_FALSE(reading.failed);
        EXPECT_TRUE(Same(reading.bytes, text));
    }
}

TEST_F(Redirected, FailuresGiveTheSystemsReason)
{
    struct Case
    {
        const char* name;
        bool write;
        int error;            // errno
        unsigned long code;   // _doserrno
    };
    const Case cases[] = {
        {"a full disk", true, ENOSPC, ERROR_DISK_FULL},
        {"a pipe without a reader", true, EINVAL, ERROR_NO_DATA},
        {"reading a folder", false, EINVAL, ERROR_DIRECTORY},
        {"reading what may not be read", false, EACCES, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stand start = stand;
        (c.write ? start.writeErrno : start.readErrno) = c.error;
        (c.write ? start.writeCode : start.readCode) = c.code;
        start.lastError = ERROR_OUT_OF_PAPER;   // what the last console call said: not this failure
        start.bytesIn = "abc";
        Fresh(start);
        errno = 0;
        std::size_t count = 0;
        char into[16];
        EXPECT_FALSE(c.write ? Write(1, Cp949Of("가\n")) : platform::ReadSome(into, sizeof into, count));
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(Reason(c.error), SystemReason(c.code));
    }
}

TEST_F(Redirected, WriteThatTakesNothingFails)
{
    stand.writeNothing = true;
    errno = 0;
    EXPECT_FALSE(Write(1, Cp949Of("가\n")));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(stand.byteWrites, 1);
}

// ---- The system's words -----------------------------------------------------

class Reasons : public StandInConsole
{
};

TEST_F(Reasons, WithoutACodeFromTheSystem)
{
    // Memory that ran out has the system's words too; anything else the C
    // runtime's. Streams decided afresh keep no code from before.
    stand.refuseCall = 1;
    stand.refuseWith = ERROR_NO_DATA;
    EXPECT_FALSE(Write(1, Cp949Of("가")));
    Fresh();
    EXPECT_EQ(Reason(ENOMEM), SystemReason(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(Reason(EIO), std::strerror(EIO));
    EXPECT_EQ(Reason(ENOSPC), std::strerror(ENOSPC));
}

TEST_F(Reasons, ReasonThatDoesNotFitStaysInItsBuffer)
{
    stand.refuseCall = 1;
    stand.refuseWith = ERROR_DISK_FULL;
    EXPECT_FALSE(Write(1, Cp949Of("가")));
    const std::string reason = SystemReason(ERROR_DISK_FULL);
    for (std::size_t size = 2; size <= reason.size() + 1; ++size) {
        SCOPED_TRACE(size);
        std::vector<char> text(size + 8, '#');
        platform::DescribeFailure(EIO, text.data(), size);
        EXPECT_LT(strnlen(text.data(), size), size) << "no NUL inside the buffer";
        EXPECT_EQ(std::count(text.begin() + size, text.end(), '#'), 8) << "written past the buffer";
        if (size == reason.size() + 1) {
            EXPECT_EQ(text.data(), reason);
        }
    }
}

}  // namespace
