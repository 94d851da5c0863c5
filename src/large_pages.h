// Memory for the program's large arrays: the rooms of the records and the
// slots of the index. Memory is handed to a process a page at a time, when it
// is first touched, and each page costs a fault of the processor (on a
// virtual machine, one that goes out to the host): 4 KiB at a time, a session
// of 100,000 records takes thousands of them, more time than all its
// printing. Where the system has large pages (2 MiB on Linux), a block of at
// least half of one is given whole large pages, aligned to one, and the
// system is asked to back it with them, one fault for 512 pages; elsewhere a
// block is plain memory. CMake picks the file that says how:
// src/large_pages_linux.cpp or src/large_pages_none.cpp.

#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace large_pages {

inline constexpr std::size_t kPageBytes = 2 * 1024 * 1024;

// A block of `bytes`, aligned for any object. Throws std::bad_alloc.
void* Allocate(std::size_t bytes);

// Gives back a block that Allocate gave for `bytes`.
void Free(void* block, std::size_t bytes) noexcept;

// How Allocate asks the system to back a block with large pages: `start` is
// aligned to a large page and `bytes` is a whole number of them. What it
// answers changes nothing, for it is only advice. A test may stand in for
// the system's own (null goes back to it); where there are no large pages it
// is never asked.
using Advice = int (*)(void* start, std::size_t bytes);
void UseAdvice(Advice advice);

// `count` objects of T in such a block, each made as `T object;` would make
// it, destroyed and given back with the array.
template <typename T>
class Array
{
public:
    Array() noexcept = default;
    explicit Array(std::size_t count)
        : m_objects(static_cast<T*>(Allocate(BytesFor(count)))), m_count(count)
    {
        static_assert(std::is_nothrow_default_constructible_v<T>, "making the objects cannot fail");
        std::uninitialized_default_construct_n(m_objects, count);
    }
    Array(Array&& other) noexcept
        : m_objects(std::exchange(other.m_objects, nullptr)), m_count(std::exchange(other.m_count, 0))
    {
    }
    Array& operator=(Array&& other) noexcept
    {
        std::swap(m_objects, other.m_objects);
        std::swap(m_count, other.m_count);
        return *this;
    }
    ~Array()
    {
        if (m_objects) {
            std::destroy_n(m_objects, m_count);
            Free(m_objects, m_count * sizeof(T));
        }
    }

    T& operator[](std::size_t at) const noexcept { return m_objects[at]; }
    std::size_t size() const noexcept { return m_count; }

private:
    static std::size_t BytesFor(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();   // more than memory can number
        return count * sizeof(T);
    }

    T* m_objects = nullptr;
    std::size_t m_count = 0;
};

}  // namespace large_pages
