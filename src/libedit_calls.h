// The calls the line editor makes of libedit (line_editor_libedit.cpp and
// the libedit_*.cpp files it hands its work to), and of the system around
// it (the terminal's bytes and settings, the memory libedit draws into, the
// locale it runs in), gathered so that a test can stand in for them: refuse
// a terminal, hand out the lines it chooses, type keys in the pieces it
// chooses, fail a read, run out of memory, have no UTF-8 locale. The
// program uses the real ones.

#pragma once

#include <histedit.h>

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdio>

namespace platform {

struct Libedit
{
    // libedit draws on `out` and takes the terminal's settings from the
    // descriptors, which `out` need not have.
    EditLine* (*el_init_fd)(const char* program, FILE* in, FILE* out, FILE* errors, int inDescriptor,
                            int outDescriptor, int errorDescriptor);
    void (*el_end)(EditLine* editor);
    int (*el_wset)(EditLine* editor, int operation, ...);
    int (*el_wget)(EditLine* editor, int operation, ...);
    int (*el_get)(EditLine* editor, int operation, ...);
    // The line, `count` characters; null at the end of input (`count` 0)
    // or when the terminal cannot be read (`count` -1, errno set).
    const wchar_t* (*el_wgets)(EditLine* editor, int* count);
    // The line being edited, for a key of the program's own.
    const LineInfoW* (*el_wline)(EditLine* editor);
    int (*el_cursor)(EditLine* editor, int move);
    void (*el_deletestr)(EditLine* editor, int count);
    int (*el_winsertstr)(EditLine* editor, const wchar_t* text);
    void (*el_resize)(EditLine* editor);
    HistoryW* (*history_winit)();
    void (*history_wend)(HistoryW* history);
    int (*history_w)(HistoryW* history, HistEventW* event, int operation, ...);
    // The terminal's bytes, for the editor's own key reader: read(2).
    ssize_t (*read)(int descriptor, void* into, std::size_t size);
    // What libedit drew, flushed into memory to be handed on: fflush(3),
    // which fails only where memory runs out.
    int (*fflush)(FILE* drawing);
    // The terminal's settings, which the editor keeps before each line and
    // as libedit sets them for it, and which its signal handlers put back
    // (tcgetattr(3), tcsetattr(3)); and whether the program is the
    // terminal's foreground job (tcgetpgrp(3), getpgrp(2)).
    int (*tcgetattr)(int descriptor, termios* settings);
    int (*tcsetattr)(int descriptor, int when, const termios* settings);
    pid_t (*tcgetpgrp)(int descriptor);
    pid_t (*getpgrp)();
    // The memory what libedit draws is kept in, open_memstream(3), which
    // fails only where memory runs out; and the locale libedit runs in,
    // setlocale(3), which has no UTF-8 locale to give on some systems.
    FILE* (*open_memstream)(char** buffer, std::size_t* size);
    char* (*setlocale)(int category, const char* locale);
};

// libedit itself.
Libedit RealLibedit();

// The calls the editor makes now: libedit's own, or the stand-in given to
// UseLibedit.
const Libedit& LibeditCalls();

// From now on editors are opened through `libedit`.
void UseLibedit(const Libedit& libedit);

}  // namespace platform
