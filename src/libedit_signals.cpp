// The signals of a line read through libedit (libedit_signals.h).

#include "libedit_signals.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "libedit_calls.h"

namespace platform::libedit_signals {
namespace {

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
        LibeditCalls().tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
    raise(signal);   // the default action is back (SA_RESETHAND): it ends the program
}

// Ctrl-Z: the terminal as it was, then stopped as by default. Continued,
// the handler below has taken the terminal up again.
extern "C" void PutTerminalBackAndStop(int)
{
    const int saved = errno;
    if (beforeKnown)
        LibeditCalls().tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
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
    if (editingKnown && LibeditCalls().tcgetpgrp(STDIN_FILENO) == LibeditCalls().getpgrp())
        LibeditCalls().tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    continued = 1;
    errno = saved;
}

extern "C" void NoteResize(int)
{
    resized = 1;
}

struct Handled
{
    int signal;
    void (*handler)(int);
    unsigned flags;   // SA_RESETHAND is an unsigned constant on glibc
};

const std::array<Handled, WhileReading::kSignals> kHandlers = {{
    {SIGINT, PutTerminalBackAndEnd, SA_RESETHAND},
    {SIGTERM, PutTerminalBackAndEnd, SA_RESETHAND},
    {SIGHUP, PutTerminalBackAndEnd, SA_RESETHAND},
    {SIGQUIT, PutTerminalBackAndEnd, SA_RESETHAND},
    {SIGTSTP, PutTerminalBackAndStop, 0},
    {SIGCONT, TakeTerminalAgain, 0},
    {SIGWINCH, NoteResize, 0},
    {SIGTTOU, SIG_IGN, 0},
}};

// Whether `flag` was set, cleared.
bool Take(volatile sig_atomic_t& flag)
{
    if (!flag)
        return false;
    flag = 0;
    return true;
}

}  // namespace

WhileReading::WhileReading()
{
    beforeKnown = 0;
    beforeKnown = LibeditCalls().tcgetattr(STDIN_FILENO, &before) == 0;
    editingKnown = 0;
    for (std::size_t at = 0; at < kHandlers.size(); ++at)
        Handle(kHandlers[at].signal, kHandlers[at].handler, kHandlers[at].flags, &m_before[at]);
}

WhileReading::~WhileReading()
{
    for (std::size_t at = 0; at < kHandlers.size(); ++at)
        sigaction(kHandlers[at].signal, &m_before[at], nullptr);
}

void KeepEditingSettings()
{
    if (!editingKnown)
        editingKnown = LibeditCalls().tcgetattr(STDIN_FILENO, &editing) == 0;
}

bool Resized()
{
    return Take(resized);
}

bool Continued()
{
    return Take(continued);
}

}  // namespace platform::libedit_signals
