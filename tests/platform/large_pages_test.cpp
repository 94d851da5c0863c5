// The memory of the large arrays on Linux (src/large_pages_linux.cpp): which
// blocks come in whole large pages and are advised to be backed by them,
// against a stand-in for the system's advice, refused or not, and with the
// allocation itself refused.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "large_pages.h"
#include "refused_memory.h"

namespace {

struct Advised
{
    void* start;
    std::size_t bytes;
};

std::vector<Advised> advised;
int answer = 0;   // what the stand-in answers: 0, or -1 with errno EINVAL

int StandIn(void* start, std::size_t bytes)
{
    advised.push_back({start, bytes});
    if (answer != 0)
        errno = EINVAL;
    return answer;
}

class LargePages : public testing::Test
{
protected:
    void SetUp() override
    {
        advised.clear();
        answer = 0;
        large_pages::UseAdvice(StandIn);
    }
    void TearDown() override { large_pages::UseAdvice(nullptr); }
};

constexpr std::size_t kPage = large_pages::kPageBytes;

// Under half a large page a block is plain memory, asked nothing; from half
// of one up it is whole large pages, aligned to one, and advised once,
// whether the system takes the advice or refuses it. Every byte asked for is
// there to be written either way.
TEST_F(LargePages, HalfALargePageOrMoreComesInWholeOnesAdvised)
{
    struct Block
    {
        std::size_t bytes;
        std::size_t advisedBytes;   // 0: no advice
    };
    for (const int refused : {0, 1}) {
        for (const Block block : {Block{64, 0}, Block{kPage / 2 - 1, 0}, Block{kPage / 2, kPage},
                                  Block{kPage, kPage}, Block{kPage + 1, 2 * kPage},
                                  Block{3 * kPage - 64, 3 * kPage}}) {
            SCOPED_TRACE(testing::Message() << block.bytes << " bytes" << (refused ? ", advice refused" : ""));
            advised.clear();
            answer = refused ? -1 : 0;
            void* const memory = large_pages::Allocate(block.bytes);
            ASSERT_NE(memory, nullptr);
            std::memset(memory, 0x5a, block.bytes);
            if (block.advisedBytes == 0) {
                EXPECT_TRUE(advised.empty());
            } else {
                ASSERT_EQ(advised.size(), 1u);
                EXPECT_EQ(advised[0].start, memory);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kPage, 0u) << "not aligned to a large page";
                EXPECT_EQ(advised[0].bytes, block.advisedBytes);
            }
            large_pages::Free(memory, block.bytes);
        }
    }
}

// A block the system cannot give is std::bad_alloc, and nothing is advised.
TEST_F(LargePages, ABlockRefusedIsBadAllocAndAdvisesNothing)
{
    for (const std::size_t bytes : {std::size_t{64}, kPage}) {
        EXPECT_EQ(RefuseEachAllocationOf([&] { large_pages::Free(large_pages::Allocate(bytes), bytes); },
                                         [] { EXPECT_TRUE(advised.empty()); }),
                  1);
        advised.clear();
    }
}

// A block so large that rounding it up to whole large pages would pass the
// largest size there is: refused, not wrapped round to a small block.
TEST_F(LargePages, ABlockTooLargeToRoundUpIsRefused)
{
    for (const std::size_t bytes : {SIZE_MAX, SIZE_MAX - kPage + 2}) {
        EXPECT_THROW(large_pages::Allocate(bytes), std::bad_alloc) << bytes << " bytes";
    }
    EXPECT_TRUE(advised.empty());
}

// An array of slots as the index makes them: each made as its type says,
// in a block advised as above.
TEST_F(LargePages, AnArrayMakesEachObject)
{
    struct Slot
    {
        int number = 0;
        unsigned value = ~0u;
    };
    const large_pages::Array<Slot> slots(kPage / sizeof(Slot));
    EXPECT_EQ(advised.size(), 1u);
    for (std::size_t at = 0; at < slots.size(); at += 4093)
        EXPECT_EQ(slots[at].value, ~0u) << at;
}

}  // namespace
