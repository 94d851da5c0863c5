// The program's standard streams: what the rest of the program may do with
// them. Bytes go out and come in unchanged; whatever the platform needs
// below that is src/console.cpp's business.

#pragma once

#include <ostream>
#include <string>

// ---- Output ----------------------------------------------------------------
// The program prints through std::cout, whose buffer SetUpConsole replaces
// with the program's own: flushed before every wait for input and at exit,
// never at every line end, and every failed write thrown as a ConsoleError.

void SetUpConsole();
// Gives std::cout back its own buffer; call it last, before main returns.
void RestoreConsole();

// Ends a line: '\n' alone (a Windows program writes it as CR LF).
std::ostream& EndLine(std::ostream& out);

// Writes what is buffered without allocating (it may be all memory allows).
// Throws a ConsoleError if the write fails.
void FlushOutput();

// ---- Input -----------------------------------------------------------------
// Standard input, byte by byte. Before it waits for more bytes it flushes
// standard output, so a prompt is always on the screen while the user types.

constexpr int kEndOfInput = std::char_traits<char>::eof();

// The next byte, left to be read again, or kEndOfInput.
int PeekByte();
// Moves past the next byte and returns the one after it, or kEndOfInput.
int NextByte();

// ---- Failures --------------------------------------------------------------
// A failure to read or write is thrown as a ConsoleError; the end of input
// is not a failure.

struct ConsoleError
{
    const char* what;   // what failed, as the message names it
    int error;          // the system's reason (errno)
};

// One line on standard error: the program's name, `what` failed, and the
// system's reason for `error` (on Windows, the system's own words for the
// call that failed, in the language of the Windows). Needs no memory.
void ReportFailure(const char* what, int error);
