// The calls src/line_editor_libedit.cpp makes of libedit, gathered so that a
// test can stand in for libedit: refuse a terminal, hand out the lines it
// chooses, fail a read. The program uses libedit's own.

#pragma once

#include <histedit.h>

#include <cstdio>

namespace platform {

struct Libedit
{
    EditLine* (*el_init)(const char* program, FILE* in, FILE* out, FILE* errors);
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
    HistoryW* (*history_winit)();
    void (*history_wend)(HistoryW* history);
    int (*history_w)(HistoryW* history, HistEventW* event, int operation, ...);
};

// libedit itself.
Libedit RealLibedit();

// From now on editors are opened through `libedit`.
void UseLibedit(const Libedit& libedit);

}  // namespace platform
