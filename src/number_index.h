// An index from numbers (ints) to values of 32 bits, kept in one array of
// slots: a number's slot is found by hashing it to a home slot and looking
// on from there to the first that holds it or is empty (open addressing with
// linear probing), so a lookup reads a few neighbouring slots and an entry
// costs no allocation of its own. The array is at most four fifths full, and
// doubles when it would be more: a fifth of the slots are always empty, and
// an empty slot ends every search.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "large_pages.h"

class NumberIndex
{
public:
    using Value = std::uint32_t;
    static constexpr Value kEmpty = UINT32_MAX;   // no value may be this: it marks an empty slot

    // Numbers are spread over the slots by multiply-shift hashing: the home
    // slot is the top bits of `multiplier` times the number. An odd
    // multiplier drawn at random leaves no set of numbers that can be picked
    // to share slots.
    explicit NumberIndex(std::uint64_t multiplier) noexcept : m_multiplier(multiplier) {}

    // The value kept for `number`, or null when it has none.
    Value* Find(int number) noexcept
    {
        Slot* slot = SlotOf(number);
        return slot ? &slot->value : nullptr;
    }

    // Makes sure one more number can be added without growing. Growing may
    // throw std::bad_alloc, and then the index is as it was.
    void MakeRoom()
    {
        if (5 * (m_count + 1) <= 4 * Slots())
            return;
        const std::size_t before = Slots();
        const std::size_t slots = before == 0 ? kFirstSlots : 2 * before;
        const large_pages::Array<Slot> old = std::exchange(m_slots, large_pages::Array<Slot>(slots));
        m_mask = slots - 1;
        m_shift = 64 - static_cast<int>(std::bit_width(m_mask));
        for (std::size_t at = 0; at < before; ++at) {   // every number moves to its new home
            if (old[at].value != kEmpty)
                *EmptySlotFor(old[at].number) = old[at];
        }
    }

    // The value kept for `number`; if it had none, `value` is kept for it
    // and the second is true. Needs room for one more number (MakeRoom).
    std::pair<Value&, bool> TryAdd(int number, Value value) noexcept
    {
        std::size_t at = Home(number);
        for (; m_slots[at].value != kEmpty; at = Next(at)) {
            if (m_slots[at].number == number)
                return {m_slots[at].value, false};
        }
        m_slots[at] = {number, value};
        ++m_count;
        return {m_slots[at].value, true};
    }

    // Forgets `number` and its value, if it has one. The entries after it
    // that are not in their home slot move back into the gap, one by one, so
    // that no search for them stops at the gap.
    void Erase(int number) noexcept
    {
        const Slot* erased = SlotOf(number);
        if (!erased)
            return;
        std::size_t gap = static_cast<std::size_t>(erased - &m_slots[0]);
        for (std::size_t at = Next(gap); m_slots[at].value != kEmpty; at = Next(at)) {
            // An entry may fill the gap if the gap lies on its way from its
            // home slot to where it is: no nearer to `at` than its home is.
            if (((at - Home(m_slots[at].number)) & m_mask) >= ((at - gap) & m_mask)) {
                m_slots[gap] = m_slots[at];
                gap = at;
            }
        }
        m_slots[gap].value = kEmpty;
        --m_count;
    }

    // Forgets every number. The mask may stay: with no number kept, a search
    // ends at once, and the next add grows the index, which sets it anew.
    void Clear() noexcept
    {
        m_slots = {};
        m_count = 0;
    }

private:
    struct Slot
    {
        int number = 0;
        Value value = kEmpty;
    };

    static constexpr std::size_t kFirstSlots = 16;

    std::size_t Slots() const noexcept { return m_slots.size(); }
    std::size_t Next(std::size_t at) const noexcept { return (at + 1) & m_mask; }
    std::size_t Home(int number) const noexcept
    {
        return static_cast<std::size_t>((m_multiplier * static_cast<std::uint32_t>(number)) >> m_shift);
    }

    // The slot that holds `number`, or null.
    Slot* SlotOf(int number) noexcept
    {
        if (m_count == 0)
            return nullptr;
        for (std::size_t at = Home(number);; at = Next(at)) {   // ends: a fifth of the slots are empty
            Slot& slot = m_slots[at];
            if (slot.value == kEmpty)
                return nullptr;
            if (slot.number == number)
                return &slot;
        }
    }

    // The first empty slot on `number`'s way from its home.
    Slot* EmptySlotFor(int number) noexcept
    {
        std::size_t at = Home(number);
        while (m_slots[at].value != kEmpty)
            at = Next(at);
        return &m_slots[at];
    }

    large_pages::Array<Slot> m_slots;   // a power of two of them, or none before the first number
    std::size_t m_mask = 0;            // the number of slots less one; after Clear, until the next growth, stale
    int m_shift = 0;                   // 64 less the bits of a slot's number
    std::size_t m_count = 0;           // numbers kept
    std::uint64_t m_multiplier;
};
