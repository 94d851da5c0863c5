// How the program reads its answers from standard input: word by word,
// numbers by atoi's rules, and the menu's choice. Each reader takes its
// bytes from `in` (console.h) and leaves the byte after what it read for the
// next one.

#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"

// Answers are read word by word: white space (bytes 9 to 13 and 32) is
// skipped and a word ends before the next white space, so several answers may
// be typed on one line. No byte of a CP949 character is white space, so a
// Hangul word is never split. The bytes are scanned a buffered run at a time,
// and a word may go on in the next run. Only names and departments are kept;
// numbers are converted and other words dropped in the input's own buffer,
// so a word of any length takes no memory unless it is kept. The small
// readers are inline: folded into the command that reads, they keep the
// input's place in a register from one word to the next.

// Which bytes are white space, one look-up a byte.
inline constexpr auto kWhiteSpace = [] {
    std::array<bool, 256> space{};
    for (const unsigned char byte : {' ', '\t', '\n', '\v', '\f', '\r'})
        space[byte] = true;
    return space;
}();

inline bool IsSpace(char byte)
{
    return kWhiteSpace[static_cast<unsigned char>(byte)];
}

// The bytes at the start of `run` that `belongs` takes.
template <typename Belongs>
inline std::size_t CountWhile(std::string_view run, Belongs belongs)
{
    std::size_t count = 0;
    while (count < run.size() && belongs(run[count]))
        ++count;
    return count;
}

// Skips white space: the first byte of the next word, or kEndOfInput.
inline int SkipSpace()
{
    for (std::string_view run = in.Run(); !run.empty(); run = in.Run()) {
        const std::size_t blanks = CountWhile(run, IsSpace);
        in.Take(blanks);
        if (blanks < run.size())
            return static_cast<unsigned char>(run[blanks]);
    }
    return kEndOfInput;
}

inline bool IsWordByte(char byte)
{
    return !IsSpace(byte);
}

// Drops the bytes up to the next white space or the end of input.
inline void DropRestOfWord()
{
    for (std::string_view run = in.Run(); !run.empty(); run = in.Run()) {
        const std::size_t bytes = CountWhile(run, IsWordByte);
        in.Take(bytes);
        if (bytes < run.size())
            return;
    }
}

// One word, as typed; empty when the input has ended first. Running out of
// memory for a long word throws std::bad_alloc; the word is never cut.
inline std::string ReadWord()
{
    std::string word;
    SkipSpace();
    for (std::string_view run = in.Run(); !run.empty(); run = in.Run()) {
        const std::size_t bytes = CountWhile(run, IsWordByte);
        word.append(run.substr(0, bytes));
        in.Take(bytes);
        if (bytes < run.size())
            break;
    }
    return word;
}

// An optional sign and the decimal digits after it, read up to the first
// other byte, which is left for the next read.
struct Digits
{
    int value = 0;          // stops at the nearer 32-bit bound
    bool any = false;       // there was at least one digit
    bool inRange = true;    // the value did not have to stop at a bound
};

inline Digits ReadDigits()
{
    // Anything beyond 2^31 is out of range either way, so the magnitude
    // stops just past it and a number of any length takes constant space.
    constexpr long long kBeyond = 2147483649LL;
    Digits digits;
    const int sign = in.Peek();
    const bool negative = sign == '-';
    if (sign == '-' || sign == '+')
        in.Take(1);
    long long magnitude = 0;
    for (std::string_view run = in.Run(); !run.empty(); run = in.Run()) {
        std::size_t taken = 0;
        for (; taken < run.size(); ++taken) {
            const unsigned digit = static_cast<unsigned char>(run[taken]) - unsigned{'0'};   // a byte below '0': vast
            if (digit > 9)
                break;
            magnitude = std::min(magnitude * 10 + digit, kBeyond);
        }
        in.Take(taken);
        digits.any = digits.any || taken > 0;
        if (taken < run.size())
            break;
    }
    const long long value = negative ? -magnitude : magnitude;
    digits.value = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    digits.inRange = digits.value == value;
    return digits;
}

// A number answer by atoi's rules: an optional sign and the leading digits
// count, the rest of the word is dropped, no digits give 0, and so does the
// end of input. Beyond the 32-bit range the number stops at the nearer bound
// instead of wrapping around.
inline int ReadNumber()
{
    SkipSpace();
    const int value = ReadDigits().value;
    DropRestOfWord();
    return value;
}

// The menu choice: an optional sign and decimal digits, read up to the last
// digit, so "2abc" gives 2 and leaves "abc" for the next read. A word that
// gives no 32-bit number is dropped up to the next white space and counts as
// 0, which no command answers to. Nothing at all once the input has ended.
inline std::optional<int> ReadChoice()
{
    if (SkipSpace() == kEndOfInput)
        return std::nullopt;

    const Digits choice = ReadDigits();
    if (choice.any && choice.inRange)
        return choice.value;

    DropRestOfWord();
    return 0;
}
