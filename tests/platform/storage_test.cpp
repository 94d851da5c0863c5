// Where the records live: the pool that keeps them in the order they were
// added (src/pooled_list.h), the index from registration numbers to them
// (src/number_index.h) and the texts they own (src/compact_text.h), each run
// against a plain model of what it keeps, and with allocations refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "compact_text.h"
#include "number_index.h"
#include "pooled_list.h"
#include "refused_memory.h"

namespace {

// ---- The texts -------------------------------------------------------------

CompactText Kept(std::string_view text)
{
    CompactText kept(text.size());
    kept.Fill(text);
    return kept;
}

// Every length up to well past what the text keeps inside itself (15
// bytes), and two long ones, ASCII and Hangul in CP949 alike.
TEST(CompactText, KeepsEveryLengthWhole)
{
    std::string text(100000, 'z');
    for (std::size_t at = 0; at + 1 < text.size(); at += 3) {   // 가 and z, over and over
        text[at] = '\xb0';
        text[at + 1] = '\xa1';
    }
    std::vector<std::size_t> lengths(64);
    std::iota(lengths.begin(), lengths.end(), 0);
    lengths.insert(lengths.end(), {1000, 100000});
    for (const std::size_t length : lengths) {
        const std::string_view first(text.data(), length);
        CompactText kept(length);
        EXPECT_EQ(std::string_view(kept), "") << "length " << length << ": not empty before it is filled";
        kept.Fill(first);
        EXPECT_EQ(std::string_view(kept), first) << "length " << length;
        EXPECT_EQ(std::string_view(kept).data()[length], '\0') << "length " << length << ": not NUL-terminated";
    }
}

TEST(CompactText, MovedFromIsEmptyAndTheTextGoesWithTheMove)
{
    for (const std::string& text : {std::string("홍길동"), std::string(40, 'n')}) {
        CompactText from = Kept(text);
        CompactText to(std::move(from));
        EXPECT_EQ(std::string_view(to), text);
        EXPECT_EQ(std::string_view(from), "");

        CompactText assigned = Kept(std::string(20, 'a'));
        assigned = std::move(to);
        EXPECT_EQ(std::string_view(assigned), text);
    }
}

TEST(CompactText, ALongTextRefusedLeavesNothingBehind)
{
    const std::string text(100, 'x');
    const std::string fifteen(15, 'y');
    for (const std::string& kept : {text, fifteen}) {
        EXPECT_EQ(RefuseEachAllocationOf([&] { EXPECT_EQ(std::string_view(Kept(kept)), kept); }, [] {}),
                  kept.size() > 15 ? 1 : 0);
    }
}

// ---- The pool's list -------------------------------------------------------

// An element that says which add made it, and counts itself, so that a room
// handed out while still in use, or an element never destroyed, shows.
struct Tracked
{
    static int alive;

    explicit Tracked(int made, const std::string& text) : made(made), text(Kept(text)) { ++alive; }
    ~Tracked() { --alive; }

    int made;
    CompactText text;
};
int Tracked::alive = 0;

// Chunks of a few rooms, so that a test crosses many of them.
using List = PooledList<Tracked, 1024>;

// The list against a plain model: the elements in the order they were added,
// each found at the place it was given.
struct ListAndModel
{
    List list;
    std::vector<std::pair<List::Place, int>> model;   // place and number of each element, front to back
    int adds = 0;

    void Add(std::size_t textLength = 3)
    {
        const int made = adds++;
        const std::string text(textLength, static_cast<char>('a' + made % 26));
        model.reserve(model.size() + 1);   // so that only the list's own allocations can be refused
        const List::Place place = list.EmplaceBack(made, text);
        model.emplace_back(place, made);
    }

    void Erase(std::size_t position)
    {
        list.Erase(model[position].first);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
    }

    // Front to back as in the model, each at its place, every place distinct.
    void Check() const
    {
        std::vector<int> listed;
        for (const Tracked& element : list) {
            listed.push_back(element.made);
            if (listed.size() > model.size())
                break;   // one too many is enough: a list linked round on itself never ends
        }
        std::vector<int> expected;
        std::vector<List::Place> places;
        for (const auto& [place, made] : model) {
            expected.push_back(made);
            places.push_back(place);
            EXPECT_EQ(list[place].made, made) << "the element at place " << place;
        }
        EXPECT_EQ(listed, expected);
        std::sort(places.begin(), places.end());
        EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end()) << "two elements share a room";
        EXPECT_EQ(Tracked::alive, static_cast<int>(model.size()));
    }
};

// Removals at the front, the back, the middle, and of the only element, in
// lists shorter than a chunk of rooms and many chunks long.
TEST(PooledList, KeepsTheOrderOfAddingThroughRemovalsAnywhere)
{
    struct Order
    {
        const char* name;
        std::size_t adds;
        int pick;   // which to remove: 0 the front, 1 the back, 2 the middle, 3 at random
    };
    for (const Order order : {Order{"front", 5, 0}, Order{"back", 5, 1}, Order{"middle", 5, 2}, Order{"only", 1, 0},
                              Order{"front, many chunks", 2500, 0}, Order{"back, many chunks", 2500, 1},
                              Order{"at random, many chunks", 2500, 3}}) {
        SCOPED_TRACE(order.name);
        std::mt19937 random(7);
        {
            ListAndModel lists;
            for (std::size_t add = 0; add < order.adds; ++add)
                lists.Add();
            lists.Check();
            while (!lists.model.empty()) {
                const std::size_t size = lists.model.size();
                const std::size_t at = order.pick == 0 ? 0
                                       : order.pick == 1 ? size - 1
                                       : order.pick == 2 ? size / 2
                                                         : random() % size;
                lists.Erase(at);
                if (size % 97 == 0 || size < 4)
                    lists.Check();
            }
            lists.Check();
            lists.Add();   // the list still works once emptied
            lists.Check();
        }
        EXPECT_EQ(Tracked::alive, 0) << "the list destroys what it holds when it goes";
    }
}

// A long run of adds and removals reuses the rooms freed: it takes no more
// rooms than were ever in the list at once, and whatever was added in between
// stays as it was.
TEST(PooledList, ReusesTheRoomsOfRemovedElements)
{
    std::mt19937 random(11);
    ListAndModel lists;
    std::size_t most = 0;
    for (int step = 0; step < 20000; ++step) {
        if (lists.model.empty() || random() % 100 < 52)
            lists.Add(random() % 3 == 0 ? 40 : 5);   // some texts long enough to be kept outside
        else
            lists.Erase(random() % lists.model.size());
        most = std::max(most, lists.model.size());
        if (step % 1000 == 0)
            lists.Check();
    }
    lists.Check();
    List::Place highest = 0;
    for (const auto& entry : lists.model)
        highest = std::max(highest, entry.first);
    EXPECT_LT(highest, most) << "a room was taken while a freed one waited";
}

TEST(PooledList, ClearDestroysEveryElementFrontToBack)
{
    static std::vector<int> destroyed;
    struct Noted
    {
        explicit Noted(int made) : made(made) {}
        ~Noted() { destroyed.push_back(made); }
        int made;
    };
    PooledList<Noted> list;
    for (int made = 0; made < 5; ++made)
        list.EmplaceBack(made);
    list.Erase(2);
    destroyed.clear();
    list.Clear();
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(list.begin(), list.end());
}

// An add refused memory, for a new chunk of rooms or for the element's own
// text, leaves the list as it was, and the next add works: at the start, at
// the end of a chunk, and with a freed room waiting.
TEST(PooledList, AnAddRefusedMemoryLeavesTheListAsItWas)
{
    struct Before
    {
        const char* name;
        int adds;
        int erased;            // how many of the first ones are then removed
        List::Place granted;   // the place the add gets once memory is granted
    };
    const int rooms = static_cast<int>(List::ChunkRooms());
    for (const Before before : {Before{"empty", 0, 0, 0}, Before{"a chunk full", rooms, 0, List::ChunkRooms()},
                                Before{"a freed room", 3, 1, 0}, Before{"two chunks, one freed", rooms + 1, 1, 0}}) {
        SCOPED_TRACE(before.name);
        ListAndModel lists;
        for (int add = 0; add < before.adds; ++add)
            lists.Add();
        for (int erase = 0; erase < before.erased; ++erase)
            lists.Erase(0);
        const auto model = lists.model;
        const int adds = lists.adds;
        RefuseEachAllocationOf([&] { lists.Add(40); },
                               [&] {
                                   EXPECT_EQ(lists.model, model);
                                   lists.adds = adds;
                                   lists.Check();
                               });
        lists.Check();
        ASSERT_EQ(lists.model.size(), model.size() + 1);
        EXPECT_EQ(lists.model.back().first, before.granted) << "a refusal lost a room, or took one too many";
    }
}

// ---- The index -------------------------------------------------------------

// Multipliers that put numbers where a test wants them: 1 gives every number
// the first slot as its home, so all of them share one run of slots; 2^32 + 1
// makes a number's home its top bits, so numbers near -1 (0xFFFFFFFF) have
// the last slots as their home and their run wraps round to the first.
struct Spread
{
    const char* name;
    std::uint64_t multiplier;
};
constexpr Spread kSpreads[] = {
    {"every number home in one slot", 1},
    {"homes in the last slots", (std::uint64_t{1} << 32) + 1},
    {"drawn", 0x9e3779b97f4a7c15},
};

// The index against a map, through adds and removals in many orders.
class IndexAgainstMap
{
public:
    explicit IndexAgainstMap(std::uint64_t multiplier) : m_index(multiplier) {}

    void MakeRoom() { m_index.MakeRoom(); }

    void Add(int number)
    {
        m_index.MakeRoom();
        const auto [value, first] = m_index.TryAdd(number, m_next);
        EXPECT_EQ(first, !m_model.contains(number)) << number;
        if (first)
            m_model[number] = m_next;
        else
            EXPECT_EQ(value, m_model[number]) << number;
        ++m_next;
    }

    void Erase(int number)
    {
        m_index.Erase(number);
        m_model.erase(number);
    }

    // Every number kept is found with its value; the `absent` ones are not.
    void Check(const std::vector<int>& absent)
    {
        for (const auto& [number, value] : m_model) {
            const NumberIndex::Value* found = m_index.Find(number);
            ASSERT_NE(found, nullptr) << number << " was lost";
            EXPECT_EQ(*found, value) << number;
        }
        for (const int number : absent) {
            if (!m_model.contains(number)) {
                EXPECT_EQ(m_index.Find(number), nullptr) << number << " is still found";
            }
        }
    }

    const std::map<int, NumberIndex::Value>& Model() const { return m_model; }

private:
    NumberIndex m_index;
    std::map<int, NumberIndex::Value> m_model;
    NumberIndex::Value m_next = 0;
};

// Numbers removed in the order added, the opposite order, and shuffled,
// with the index checked after every removal: a removal that leaves a gap in
// a run of slots must not hide the numbers after it. Through growth from 16
// slots to thousands, which moves every number.
TEST(NumberIndex, FindsEveryNumberKeptThroughRemovalsInAnyOrder)
{
    for (const Spread spread : kSpreads) {
        for (const int order : {0, 1, 2}) {
            SCOPED_TRACE(std::string(spread.name) + (order == 0 ? ", in order" : order == 1 ? ", reversed" : ", shuffled"));
            std::vector<int> numbers;
            for (int i = 0; i < 300; ++i)
                numbers.push_back(i % 3 == 0 ? -1 - i : i % 3 == 1 ? 1000 * i : INT32_MIN + i);
            IndexAgainstMap index(spread.multiplier);
            for (const int number : numbers) {
                index.Add(number);
                index.Add(number);   // a second add of a number keeps the first value
            }
            index.Check({});
            if (order == 1)
                std::reverse(numbers.begin(), numbers.end());
            if (order == 2)
                std::shuffle(numbers.begin(), numbers.end(), std::mt19937(5));
            for (const int number : numbers) {
                index.Erase(number);
                index.Check({number});
            }
            EXPECT_TRUE(index.Model().empty());
            index.Add(numbers.front());   // room again after all went
            index.Check({});
        }
    }
}

// Adds and removals mixed over few numbers, so that the same slots are
// emptied and filled again many times, and removals of numbers never added.
TEST(NumberIndex, MixedAddsAndRemovalsAgreeWithAMap)
{
    for (const Spread spread : kSpreads) {
        SCOPED_TRACE(spread.name);
        std::mt19937 random(3);
        IndexAgainstMap index(spread.multiplier);
        std::vector<int> pool;
        for (int i = 0; i < 40; ++i)
            pool.push_back(static_cast<int>(random()));
        for (int step = 0; step < 5000; ++step) {
            const int number = pool[random() % pool.size()];
            if (random() % 2)
                index.Add(number);
            else
                index.Erase(number);
            if (step % 50 == 0)
                index.Check(pool);
        }
        index.Check(pool);
    }
}

// A long run of adds and removals with few numbers kept at a time leaves
// the index the size those few need: it grows while it first fills, and
// never after, however many numbers come and go.
TEST(NumberIndex, ALongRunOfAddsAndRemovalsKeepsItSmall)
{
    for (const Spread spread : kSpreads) {
        SCOPED_TRACE(spread.name);
        constexpr int kKept = 8;
        constexpr int kNumbers = 100000;
        NumberIndex index(spread.multiplier);
        const auto add = [&](int number) {
            index.MakeRoom();
            index.TryAdd(number, static_cast<NumberIndex::Value>(number));
        };
        for (int number = 0; number < kKept; ++number)
            add(number);
        allocationsUntilRefusal = 1000000;   // counts the allocations, refuses none
        for (int number = kKept; number < kNumbers; ++number) {
            add(number);
            index.Erase(number - kKept);
        }
        const long made = 1000000 - allocationsUntilRefusal;
        allocationsUntilRefusal = -1;
        EXPECT_EQ(made, 0) << "the index grew, though it never held more than " << kKept + 1 << " numbers";
        for (int number = kNumbers - kKept; number < kNumbers; ++number) {
            ASSERT_NE(index.Find(number), nullptr) << number;
            EXPECT_EQ(*index.Find(number), static_cast<NumberIndex::Value>(number));
        }
        EXPECT_EQ(index.Find(kNumbers - kKept - 1), nullptr);
    }
}

// Clear forgets every number, its memory too, and the index then takes
// numbers as a new one does.
TEST(NumberIndex, ClearForgetsEveryNumberAndTakesNumbersAgain)
{
    for (const Spread spread : kSpreads) {
        SCOPED_TRACE(spread.name);
        NumberIndex index(spread.multiplier);
        for (int number = 0; number < 100; ++number) {
            index.MakeRoom();
            index.TryAdd(number, 1);
        }
        index.Clear();
        EXPECT_EQ(index.Find(5), nullptr);
        index.Erase(5);   // nothing to forget
        index.MakeRoom();
        EXPECT_TRUE(index.TryAdd(5, 2).second);
        ASSERT_NE(index.Find(5), nullptr);
        EXPECT_EQ(*index.Find(5), 2u);
        EXPECT_EQ(index.Find(6), nullptr);
    }
}

// Growth that is refused leaves the index as it was: every number still
// found, and the next add works.
TEST(NumberIndex, AGrowthRefusedLosesNothing)
{
    for (const Spread spread : kSpreads) {
        SCOPED_TRACE(spread.name);
        IndexAgainstMap index(spread.multiplier);
        int grown = 0;
        for (int number = 0; number < 200; ++number) {
            grown += RefuseEachAllocationOf([&] { index.MakeRoom(); }, [&] { index.Check({number * 7919}); });
            index.Add(number * 7919);
            index.Check({});
        }
        EXPECT_GE(grown, 4) << "the index should have grown from 16 slots past 200 numbers";
    }
}

}  // namespace
