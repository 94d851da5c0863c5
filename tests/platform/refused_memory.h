// Allocations a test can refuse, as a system out of memory would: the test
// program replaces the global operator new (refused_memory.cpp), which
// throws std::bad_alloc for the allocation a test names.

#pragma once

#include <gtest/gtest.h>

#include <new>

// The allocations still granted before one is refused; -1: none is.
extern long allocationsUntilRefusal;

// Runs `attempt` with the first allocation it makes refused, then the
// second, and so on, until it runs without a refusal; after each refusal
// `unchanged` must hold. Returns how many allocations the attempt makes.
template <typename Attempt, typename Unchanged>
int RefuseEachAllocationOf(Attempt attempt, Unchanged unchanged)
{
    for (int refused = 0;; ++refused) {
        allocationsUntilRefusal = refused;
        bool threw = false;
        try {
            attempt();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool granted = allocationsUntilRefusal != -1;
        allocationsUntilRefusal = -1;
        if (granted) {   // nothing was refused: the attempt is done
            EXPECT_FALSE(threw);
            return refused;
        }
        EXPECT_TRUE(threw) << "allocation " << refused << " refused, and the attempt went on as if granted";
        unchanged();
        if (!threw)
            return refused;
    }
}
