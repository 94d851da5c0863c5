// Bytes to and from descriptors on POSIX systems, through the system the
// streams use (posix_system.h): every byte written however many calls it
// takes, a read made again when a signal interrupts it, and a descriptor
// that says "not now" waited for.

#pragma once

#include <poll.h>

#include <cstddef>

namespace platform {

// Waits until `descriptor` is ready for `events` (POLLIN or POLLOUT). False,
// with errno set, if even waiting fails.
bool WaitFor(int descriptor, short events);

// Writes all `size` bytes to `descriptor`. False, with errno set, if the
// system refuses.
bool WriteBytes(int descriptor, const char* bytes, std::size_t size);

// Reads at most `size` bytes of standard input, their number into `count`:
// 0 at the end of input. False, with errno set, if it cannot be read.
bool ReadBytes(char* into, std::size_t size, std::size_t& count);

}  // namespace platform
