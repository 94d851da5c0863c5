// Large pages on Linux: transparent huge pages of 2 MiB, which the kernel
// gives a region it was advised to back with them (madvise MADV_HUGEPAGE) and
// where its setting allows ("madvise" or "always" in
// /sys/kernel/mm/transparent_hugepage/enabled; "never" ignores the advice).

#include "large_pages.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace large_pages {

namespace {

int AdviseHugePages(void* start, std::size_t bytes)
{
    return madvise(start, bytes, MADV_HUGEPAGE);
}

Advice advice = AdviseHugePages;

// Half a large page or more is worth whole ones: one fault for the block
// where there would be hundreds, though the kernel may back the whole of the
// last page at once, up to half a page more than was asked for.
bool IsLarge(std::size_t bytes)
{
    return bytes >= kPageBytes / 2;
}

}  // namespace

void UseAdvice(Advice newAdvice)
{
    advice = newAdvice ? newAdvice : AdviseHugePages;
}

void* Allocate(std::size_t bytes)
{
    if (!IsLarge(bytes))
        return ::operator new(bytes);
    if (bytes > SIZE_MAX - kPageBytes)
        throw std::bad_alloc();
    const std::size_t whole = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    void* const block = ::operator new(whole, std::align_val_t{kPageBytes});
    advice(block, whole);   // refused, small pages serve as before
    return block;
}

void Free(void* block, std::size_t bytes) noexcept
{
    if (IsLarge(bytes))
        ::operator delete(block, std::align_val_t{kPageBytes});
    else
        ::operator delete(block);
}

}  // namespace large_pages
