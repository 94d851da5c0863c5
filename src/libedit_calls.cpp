// libedit itself, and the calls the line editor makes now
// (libedit_calls.h).

#include "libedit_calls.h"

#include <locale.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

Libedit RealLibedit()
{
    return Libedit{::el_init_fd, ::el_end,       ::el_wset,       ::el_wget,       ::el_get,
                   ::el_wgets,  ::el_wline,     ::el_cursor,     ::el_deletestr,  ::el_winsertstr,
                   ::el_resize, ::history_winit, ::history_wend, ::history_w,     ::read,
                   ::fflush,    ::tcgetattr,    ::tcsetattr,    ::tcgetpgrp,     ::getpgrp,
                   ::open_memstream, ::setlocale};
}

namespace {

Libedit calls = RealLibedit();   // libedit, or a test's stand-in for it

}  // namespace

const Libedit& LibeditCalls()
{
    return calls;
}

void UseLibedit(const Libedit& libedit)
{
    calls = libedit;
}

}  // namespace platform
