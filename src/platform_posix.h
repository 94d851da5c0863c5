// The system calls src/platform_posix.cpp makes, gathered so that a test can
// stand in for the system: record what is written, hand out what is typed in
// the pieces it chooses, refuse a call. The program uses the real ones.

#pragma once

#include <iconv.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "line_editor.h"

namespace platform {

struct PosixSystem
{
    ssize_t (*read)(int descriptor, void* into, std::size_t size);
    ssize_t (*write)(int descriptor, const void* bytes, std::size_t size);
    int (*poll)(pollfd* descriptors, nfds_t count, int milliseconds);
    int (*select)(int count, fd_set* reading, fd_set* writing, fd_set* failing, timeval* limit);
    int (*isatty)(int descriptor);
    // The character set of the user's locale (LC_CTYPE), as
    // nl_langinfo(CODESET) names it; null where the system lacks the locale.
    const char* (*codeset)();
    // The environment's variable `name`, null where it is not set.
    const char* (*getenv)(const char* name);
    iconv_t (*iconv_open)(const char* to, const char* from);
    std::size_t (*iconv)(iconv_t converter, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
    int (*iconv_close)(iconv_t converter);
    // The line editor for a terminal at standard input and output (null
    // for none), opened when the streams are decided; it reads and draws
    // through `terminal`.
    std::unique_ptr<LineEditor> (*openLineEditor)(EditedTerminal& terminal);
};

// What a terminal shows: the program's bytes as they are (a character set
// the program cannot speak for), UTF-8, or CP949 itself.
enum class TerminalText : unsigned char { Bytes, Utf8, Cp949 };

// What a terminal shows, from the character set of the user's locale
// (`codeset`, null where the system lacks the locale) and the locale's
// name, as LC_ALL, LC_CTYPE or LANG gives it (empty where none is set).
// A locale nobody set (none, C or POSIX) is taken as UTF-8, as nearly
// every terminal today is; a name that says UTF-8 or CP949 is taken at its
// word where the system lacks the locale.
TerminalText TerminalTextOf(const char* codeset, std::string_view locale);

// The system itself.
PosixSystem RealSystem();

// Waits until `descriptor` has something to read, one a non-blocking
// descriptor said "not now" (EAGAIN) for: as the streams wait, through the
// system above. False, with errno set, if even waiting fails.
bool WaitToRead(int descriptor);

// From now on the streams use `system`, decided afresh at their next use.
// What the streams before held back is shown first, through the system
// they had.
void UseSystem(const PosixSystem& system);

}  // namespace platform
