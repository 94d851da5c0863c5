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
    int (*el_set)(EditLine* editor, int operation, ...);
    int (*el_get)(EditLine* editor, int operation, ...);
    // The line, `count` bytes; null at the end of input (`count` 0) or when
    // the terminal cannot be read (`count` -1, errno set).
    const char* (*el_gets)(EditLine* editor, int* count);
    History* (*history_init)();
    void (*history_end)(History* history);
    int (*history)(History* history, HistEvent* event, int operation, ...);
};

// libedit itself.
Libedit RealLibedit();

// From now on editors are opened through `libedit`.
void UseLibedit(const Libedit& libedit);

}  // namespace platform
