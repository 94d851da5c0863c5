// The signals of a line read through libedit. libedit's own handling of
// signals (EL_SIGNAL) is left off: its handlers send a signal that ends the
// program on to the whole process group, so that a script that started the
// program would end with it, and they are put in place again only by
// libedit's own read of the terminal, which the program's key reader
// replaces. These do what a shell's line editor does, for this process
// alone: put the terminal back as it was before the line when the program
// ends or stops, take it up again when it is continued in the foreground,
// and have the line redrawn.

#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

namespace platform::libedit_signals {

// The handlers, for as long as this lives, with the terminal's settings
// before the line kept for them; then the handlers from before. SIGTTOU is
// ignored: after Ctrl-Z and `kill %1` the shell sends SIGTERM and SIGCONT
// to the job in the background, where putting the terminal back would stop
// it again (SIGTTOU) before it could end.
class WhileReading
{
public:
    WhileReading();
    ~WhileReading();
    WhileReading(const WhileReading&) = delete;
    WhileReading& operator=(const WhileReading&) = delete;

    static constexpr std::size_t kSignals = 8;   // handled while a line is read

private:
    std::array<struct sigaction, kSignals> m_before = {};
};

// Keeps the terminal's settings as libedit set them for the line, the
// first time it is called in a line: a program continued in the foreground
// takes the terminal up again with them.
void KeepEditingSettings();

// Whether the window changed size, or the program was continued, since
// the last time it was asked.
bool Resized();
bool Continued();

}  // namespace platform::libedit_signals
