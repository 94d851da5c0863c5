// A list that keeps its elements in the order they were added, each in a
// room of a pool: rooms come in chunks of many, a large page's worth, so an
// element costs no allocation of its own, and the room of an element taken
// out is the next one handed out. An element is found again by its place, a
// room number of 32 bits, which is what the list links its elements with
// too: half the size of a pointer.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "large_pages.h"

template <typename T, std::size_t kChunkBytes = large_pages::kPageBytes>
class PooledList
{
public:
    using Place = std::uint32_t;
    static constexpr Place kNowhere = UINT32_MAX;   // no element; ends the list

    PooledList() = default;
    PooledList(const PooledList&) = delete;
    PooledList& operator=(const PooledList&) = delete;
    ~PooledList() { Clear(); }

    // Makes an element at the back from `arguments` and returns its place.
    // If no room can be had or making the element throws, the list is as it
    // was and the exception goes on.
    template <typename... Arguments>
    Place EmplaceBack(Arguments&&... arguments)
    {
        const Place place = FreeRoom();
        const bool freedBefore = place == m_free;
        Room& room = At(place);
        std::construct_at(&room.element, std::forward<Arguments>(arguments)...);
        if (freedBefore)   // the room is taken only now that the element is made
            m_free = room.next;
        else
            ++m_made;
        room.previous = m_back;
        room.next = kNowhere;
        (m_back == kNowhere ? m_front : At(m_back).next) = place;
        m_back = place;
        return place;
    }

    // Takes the element at `place` out of the list and destroys it; its room
    // is the next one handed out.
    void Erase(Place place) noexcept
    {
        Room& room = At(place);
        (room.previous == kNowhere ? m_front : At(room.previous).next) = room.next;
        (room.next == kNowhere ? m_back : At(room.next).previous) = room.previous;
        std::destroy_at(&room.element);
        room.next = m_free;
        m_free = place;
    }

    // Destroys every element, front to back.
    void Clear() noexcept
    {
        while (m_front != kNowhere)
            Erase(m_front);
    }

    T& operator[](Place place) noexcept { return At(place).element; }
    const T& operator[](Place place) const noexcept { return At(place).element; }

    class Iterator;
    Iterator begin() const noexcept { return {this, m_front}; }
    Iterator end() const noexcept { return {this, kNowhere}; }

    // The rooms a chunk holds. (A function, not a constant, so that the list
    // can be named before T is complete.)
    static constexpr Place ChunkRooms()
    {
        static_assert(kChunkBytes >= sizeof(Room), "a chunk holds a room at least");
        return kChunkBytes / sizeof(Room);
    }

private:
    // A room holds an element while it is in the list; a free room holds
    // only the place of the next free one.
    struct Room
    {
        Room() noexcept {}    // leaves the element unmade, and the memory untouched
        ~Room() {}            // the list destroys what it made
        union {
            T element;
        };
        Place previous;   // the element before, or kNowhere at the front
        Place next;       // the element after, or kNowhere at the back; in a free room, the next free one
    };

    static constexpr std::size_t MostChunks() { return kNowhere / ChunkRooms(); }   // every place below kNowhere

    Room& At(Place place) const noexcept { return m_chunks[place / ChunkRooms()][place % ChunkRooms()]; }

    // The room the next element goes to: the last one freed, else the first
    // never used, in a new chunk if need be. It is not taken yet.
    Place FreeRoom()
    {
        if (m_free != kNowhere)
            return m_free;
        if (m_made == m_chunks.size() * ChunkRooms()) {
            if (m_chunks.size() == MostChunks())
                throw std::bad_alloc();   // no place left to number a room with
            large_pages::Array<Room> chunk(ChunkRooms());
            m_chunks.push_back(std::move(chunk));   // if this throws, the chunk goes again
        }
        return m_made;
    }

    // A chunk is allocated whole but its memory is touched only as rooms are
    // handed out.
    std::vector<large_pages::Array<Room>> m_chunks;
    Place m_made = 0;            // rooms handed out at least once: the first that never was
    Place m_free = kNowhere;     // the last room freed; the others follow from it
    Place m_front = kNowhere;
    Place m_back = kNowhere;
};

// Front to back, as the elements were added.
template <typename T, std::size_t kChunkBytes>
class PooledList<T, kChunkBytes>::Iterator
{
public:
    Iterator(const PooledList* list, Place place) noexcept : m_list(list), m_place(place) {}

    const T& operator*() const noexcept { return m_list->At(m_place).element; }
    Iterator& operator++() noexcept
    {
        m_place = m_list->At(m_place).next;
        return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return m_place == other.m_place; }

private:
    const PooledList* m_list;
    Place m_place;
};
