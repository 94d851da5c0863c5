// The system calls src/platform_windows.cpp makes to reach a console and the
// C runtime's descriptors, gathered so that a test can stand in for them:
// record what is written, hand out what is typed in the pieces it chooses,
// refuse a call, close the console. The conversions between CP949 and
// UTF-16 and the system's words for a failure are always the system's own.
// The program uses the real calls.

#pragma once

#ifndef NOMINMAX
#define NOMINMAX   // std::min, not the macro
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

namespace platform {

struct WindowsSystem
{
    std::intptr_t (*osHandle)(int descriptor);                              // _get_osfhandle
    bool (*getConsoleMode)(HANDLE console, DWORD* mode);                   // GetConsoleMode
    bool (*writeConsole)(HANDLE console, const wchar_t* text, DWORD count, DWORD* written);   // WriteConsoleW
    bool (*readConsole)(HANDLE console, wchar_t* into, DWORD size, DWORD* count);            // ReadConsoleW
    int (*read)(int descriptor, void* into, unsigned size);                // _read
    int (*write)(int descriptor, const void* bytes, unsigned size);        // _write
    DWORD (*lastError)();                  // GetLastError: why a console call failed
    unsigned long (*runtimeError)();       // _doserrno: the system's code behind the runtime's last failure
};

// The system itself.
WindowsSystem RealSystem();

// From now on the streams use `system`, decided afresh at their next use.
// What the streams before held back is shown first, through the system
// they had.
void UseSystem(const WindowsSystem& system);

}  // namespace platform
