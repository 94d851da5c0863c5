// The system calls the POSIX layer makes, gathered so that a test can stand
// in for the system: record what is written, hand out what is typed in the
// pieces it chooses, refuse a call. The program uses the real ones.
// platform_posix.cpp, posix_descriptors.cpp and posix_conversions.cpp call
// through SystemCalls(); a test hands its stand-in to UseSystem
// (platform_posix.h).

#pragma once

#include <iconv.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "line_editor.h"

namespace platform {

struct PosixSystem
{
    ssize_t (*read)(int descriptor, void* into, std::size_t size);
    ssize_t (*write)(int descriptor, const void* bytes, std::size_t size);
    int (*poll)(pollfd* descriptors, nfds_t count, int milliseconds);
    int (*select)(int count, fd_set* reading, fd_set* writing, fd_set* failing, timeval* limit);
    int (*isatty)(int descriptor);
    // What a descriptor is, for the terminal device it is on (st_rdev).
    int (*fstat)(int descriptor, struct stat* status);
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

// The system itself.
PosixSystem RealSystem();

// The system the layer calls now: the real one, or the stand-in given to
// UseSystem.
const PosixSystem& SystemCalls();

// Calls `system` from now on. UseSystem's part, and no one else's: it sets
// the streams decided on the system before aside first.
void ReplaceSystemCalls(const PosixSystem& system);

}  // namespace platform
