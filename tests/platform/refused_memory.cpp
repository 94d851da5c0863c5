// The global operator new and delete of a test program that refuses
// allocations (refused_memory.h), aligned ones included. Memory comes from
// malloc; an aligned block keeps malloc's pointer just before it.

#include "refused_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Each operator new here ends in Allocate, where one countdown shared with the tests decides
// between malloc and std::bad_alloc. An aligned block counts as one allocation too, but its
// address is not malloc's, so it must go back through FreeAligned.
long allocationsUntilRefusal = -1;

namespace {

void* Allocate(std::size_t size)
{
    // Back to -1 before the throw, so only one allocation is refused and RefuseEachAllocationOf
    // can tell it was. Starting from 2, two are granted and the third throws.
    if (allocationsUntilRefusal == 0) {
        allocationsUntilRefusal = -1;
        throw std::bad_alloc();
    }
    if (allocationsUntilRefusal > 0)
        --allocationsUntilRefusal;
    // malloc(0) may return null, which would pass for a failure.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t>(alignment);
    // The sum passed to Allocate could otherwise wrap round to a small block.
    if (size > SIZE_MAX - align - sizeof(void*))
        throw std::bad_alloc();   // more than memory can number, as the library's own refuses it
    char* const raw = static_cast<char*>(Allocate(size + align + sizeof(void*)));
    // Rounds up past room for the pointer: with 8-byte pointers, raw 1008 and align 64 give 1079 /
    // 64 * 64 = 1024, the pointer at 1016.
    const auto at = (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + align - 1) / align * align;
    char* const aligned = raw + (at - reinterpret_cast<std::uintptr_t>(raw));
    // Copied bytewise, as a small alignment may leave this spot misaligned for a pointer.
    std::memcpy(aligned - sizeof(void*), &raw, sizeof raw);
    return aligned;
}

void FreeAligned(void* memory)
{
    // Deleting null is allowed, and has no stored pointer to read.
    if (!memory)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(memory) - sizeof(void*), sizeof raw);
    std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* memory, std::align_val_t) noexcept { FreeAligned(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { FreeAligned(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { FreeAligned(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { FreeAligned(memory); }
