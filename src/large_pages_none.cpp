// Where the program asks for no large pages (Windows, which gives them only
// to a process allowed to lock memory; macOS; FreeBSD, which backs large
// regions with them by itself): plain memory.

#include "large_pages.h"

#include <cstddef>
#include <new>

namespace large_pages {

void UseAdvice(Advice)
{
}

void* Allocate(std::size_t bytes)
{
    return ::operator new(bytes);
}

void Free(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

}  // namespace large_pages
