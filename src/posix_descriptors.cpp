// Bytes to and from descriptors on POSIX systems (posix_descriptors.h).

#include "posix_descriptors.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "posix_system.h"

namespace platform {

// Waits until `descriptor` is ready for `events`. A descriptor set to
// non-blocking by whoever shares it says "not now" (EAGAIN) instead of
// waiting; the program waits for it rather than lose bytes or take it for
// the end of input. poll cannot wait on every kind of descriptor (macOS
// answers POLLNVAL for a terminal), and answering at once it would have the
// program ask again and again at full speed: then select waits instead. A
// descriptor in error is ready for select too, and the call after the wait
// says what the error is. False, with errno set, if even waiting fails.
bool WaitFor(int descriptor, short events)
{
    pollfd ready{descriptor, events, 0};
    while (SystemCalls().poll(&ready, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    if ((ready.revents & (POLLNVAL | POLLERR)) == 0)
        return true;

    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(descriptor, &waiting);
    fd_set* const reading = events == POLLIN ? &waiting : nullptr;
    fd_set* const writing = events == POLLIN ? nullptr : &waiting;
    while (SystemCalls().select(descriptor + 1, reading, writing, nullptr, nullptr) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool WriteBytes(int descriptor, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = SystemCalls().write(descriptor, bytes, size);
        if (count > 0) {
            const auto taken = std::min(static_cast<std::size_t>(count), size);
            bytes += taken;
            size -= taken;
            continue;
        }
        if (count == 0) {   // took nothing and gave no reason
            errno = EIO;
            return false;
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(descriptor, POLLOUT))
            continue;
        return false;
    }
    return true;
}

bool ReadBytes(char* into, std::size_t size, std::size_t& count)
{
    for (;;) {
        const ssize_t got = SystemCalls().read(STDIN_FILENO, into, size);
        if (got >= 0) {
            count = std::min(static_cast<std::size_t>(got), size);
            return true;
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(STDIN_FILENO, POLLIN))
            continue;
        return false;
    }
}

}  // namespace platform
