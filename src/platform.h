// What the program's streams need from the system. CMake builds the files
// of one platform that give it: src/platform_posix.cpp with the posix_*.cpp
// it hands its work to, or src/platform_windows.cpp. Each decides, on the
// first call, whether a stream is a terminal or a console that shows
// characters; a pipe or a file always gets the bytes.

#pragma once

#include <cstddef>

namespace platform {

// Writes all `size` bytes to standard output (1) or standard error (2),
// however many calls it takes: as they are to a pipe or a file, converted to
// a terminal's or a console's characters. False, with errno set, if the
// system refuses.
bool WriteAll(int descriptor, const char* bytes, std::size_t size);

// Reads at most `size` bytes of standard input (at least 4 are asked for)
// into `into`, their number into `count`: 0 at the end of input. False, with
// errno set, if it cannot be read, which is no end of input.
bool ReadSome(char* into, std::size_t size, std::size_t& count);

// Whether standard error shows on the terminal or console standard output
// shows on: a line standard output left open there (a prompt) is where
// standard error's next line would start.
bool ErrorSharesOutputsScreen();

// The system's reason for the failure last reported, with errno `error`,
// into `text` of `size` bytes: CP949, NUL-terminated, on one line.
void DescribeFailure(int error, char* text, std::size_t size);

}  // namespace platform
