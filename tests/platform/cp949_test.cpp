// How CP949 bytes are cut into characters (src/cp949.h), in every build.
// The program's blocks end wherever its buffer is full, so every character
// is cut here with the block boundary before it, inside it and after it, and
// a lead byte that ends a block meets every kind of byte that can follow.
// Bytes are spelled out: this file is portable C++ and runs under Wine too.

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "cp949.h"

namespace {

// ---- Cutting blocks ----------------------------------------------------------
// A cut of some blocks, and the characters `take` was handed, one string each.

using Characters = std::vector<std::string>;

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string text;
    for (int byte : bytes)
        text.push_back(static_cast<char>(byte));
    return text;
}

struct Cut
{
    cp949::Cutter cutter;
    Characters taken;

    bool Block(const std::string& bytes)
    {
        return cutter.Cut(bytes.data(), bytes.size(), [this](const char* character, std::size_t length) {
            taken.emplace_back(character, length);
            return true;
        });
    }

    bool Finish()
    {
        return cutter.Finish([this](const char* character, std::size_t length) {
            taken.emplace_back(character, length);
            return true;
        });
    }

    // Every block in turn, then the end of the output.
    Characters Blocks(const std::vector<std::string>& blocks)
    {
        for (const std::string& block : blocks)
            EXPECT_TRUE(Block(block));
        Finish();
        return taken;
    }
};

const std::vector<int> kTrailRanges[] = {{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}};

std::vector<int> TrailBytes()
{
    std::vector<int> trails;
    for (const auto& range : kTrailRanges) {
        for (int byte = range[0]; byte <= range[1]; ++byte)
            trails.push_back(byte);
    }
    return trails;
}

// ---- Every double-byte character -------------------------------------------

// Each lead byte with each trail byte, between two single bytes, cut as one
// block, with the boundary before and after it, and with the boundary
// between its two bytes: always the same three characters.
TEST(Cp949Cutter, EveryDoubleByteCharacterIsOneWhereverTheBlocksEnd)
{
    const std::string before = "x", after = "y";
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail : TrailBytes()) {
            const std::string pair = Bytes({lead, trail});
            const Characters expected = {before, pair, after};
            const std::vector<std::vector<std::string>> splits = {
                {before + pair + after},                                  // no boundary near it
                {before, pair, after},                                    // a boundary before and after
                {before + pair.substr(0, 1), pair.substr(1) + after},     // a boundary inside it
                {before + pair.substr(0, 1), "", pair.substr(1) + after}, // and an empty block between
            };
            for (const auto& blocks : splits) {
                Cut cut;
                ASSERT_EQ(cut.Blocks(blocks), expected) << std::hex << "lead 0x" << lead << " trail 0x" << trail
                                                        << " in " << blocks.size() << " blocks";
            }
        }
    }
}

// Two-byte characters back to back, the blocks ending inside every one of
// them: a trail byte that is also a lead byte (0x81 to 0xFE) must not start
// a character of its own.
TEST(Cp949Cutter, CharactersBackToBackCutInsideEachStayWhole)
{
    const std::string text = Bytes({0xB0, 0xA1, 0x81, 0x81, 0xFE, 0xFE, 0xC7, 0x41, 0xA1, 0x7A});
    const Characters expected = {text.substr(0, 2), text.substr(2, 2), text.substr(4, 2), text.substr(6, 2),
                                 text.substr(8, 2)};
    std::vector<std::string> blocks = {text.substr(0, 1)};
    for (std::size_t at = 1; at < text.size(); at += 2)
        blocks.push_back(text.substr(at, 2));
    Cut cut;
    EXPECT_EQ(cut.Blocks(blocks), expected);
}

// ---- A lead byte and what follows it ----------------------------------------

struct Following
{
    const char* name;
    int next;      // the byte after the lead byte
    bool trail;    // whether the two are one character
};

class Cp949LeadByteFollowedBy : public testing::TestWithParam<Following>
{
};

// At both ends of each trail range the two bytes are one character; just
// outside them the lead byte is a character alone, and so is the byte after.
const Following kFollowing[] = {
    {"first_of_upper_letters_0x41", 0x41, true},  {"last_of_upper_letters_0x5A", 0x5A, true},
    {"first_of_lower_letters_0x61", 0x61, true},  {"last_of_lower_letters_0x7A", 0x7A, true},
    {"first_of_high_bytes_0x81", 0x81, true},     {"last_of_high_bytes_0xFE", 0xFE, true},
    {"before_upper_letters_0x40", 0x40, false},   {"after_upper_letters_0x5B", 0x5B, false},
    {"before_lower_letters_0x60", 0x60, false},   {"after_lower_letters_0x7B", 0x7B, false},
    {"before_high_bytes_0x80", 0x80, false},      {"after_high_bytes_0xFF", 0xFF, false},
    {"line_end", '\n', false},                    {"nul", 0x00, false},
};

Characters Expected(int lead, const Following& following)
{
    if (following.trail)
        return {Bytes({lead, following.next}), "z"};
    return {Bytes({lead}), Bytes({following.next}), "z"};
}

TEST_P(Cp949LeadByteFollowedBy, InOneBlock)
{
    for (int lead : {0x81, 0xB0, 0xFE}) {
        Cut cut;
        EXPECT_EQ(cut.Blocks({Bytes({lead, GetParam().next}) + "z"}), Expected(lead, GetParam()))
            << std::hex << "lead 0x" << lead;
    }
}

TEST_P(Cp949LeadByteFollowedBy, InTheNextBlock)
{
    for (int lead : {0x81, 0xB0, 0xFE}) {
        Cut cut;
        EXPECT_EQ(cut.Blocks({Bytes({lead}), Bytes({GetParam().next}) + "z"}), Expected(lead, GetParam()))
            << std::hex << "lead 0x" << lead;
    }
}

// An empty block changes nothing: the lead byte waits on.
TEST_P(Cp949LeadByteFollowedBy, AfterAnEmptyBlock)
{
    Cut cut;
    EXPECT_EQ(cut.Blocks({Bytes({'a', 0xB0}), "", Bytes({GetParam().next}) + "z"}),
              [&] {
                  Characters expected = {"a"};
                  for (const std::string& character : Expected(0xB0, GetParam()))
                      expected.push_back(character);
                  return expected;
              }());
}

INSTANTIATE_TEST_SUITE_P(Bytes, Cp949LeadByteFollowedBy, testing::ValuesIn(kFollowing),
                         [](const testing::TestParamInfo<Following>& info) { return std::string(info.param.name); });

// ---- Lone lead bytes and the end of the output -------------------------------

// A lead byte that ends the output waits until Finish, which hands it over
// alone; nothing else is held, so Finish then says there was nothing.
TEST(Cp949Cutter, LeadByteEndingTheOutputIsHeldUntilFinish)
{
    for (int lead : {0x81, 0xC7, 0xFE}) {
        Cut cut;
        EXPECT_TRUE(cut.Block("ab" + Bytes({lead})));
        EXPECT_EQ(cut.taken, (Characters{"a", "b"})) << "the lead byte is held, not handed over";
        EXPECT_TRUE(cut.Finish());
        EXPECT_EQ(cut.taken, (Characters{"a", "b", Bytes({lead})}));
        EXPECT_FALSE(cut.Finish()) << "handed over once";
        EXPECT_EQ(cut.taken.size(), 3u);
    }
}

// An empty block at the end hands nothing over and keeps the lead byte.
TEST(Cp949Cutter, EmptyBlockKeepsTheHeldLeadByte)
{
    Cut cut;
    EXPECT_TRUE(cut.Block(Bytes({0xB0})));
    EXPECT_TRUE(cut.Block(""));
    EXPECT_TRUE(cut.taken.empty());
    EXPECT_TRUE(cut.Finish());
    EXPECT_EQ(cut.taken, (Characters{Bytes({0xB0})}));
}

// Bytes that are no lead byte are never held: 0x80 and 0xFF at the end of
// the output are characters at once, and Finish has nothing.
TEST(Cp949Cutter, BytesOutsideTheLeadRangeAreNeverHeld)
{
    for (int byte : {0x00, 0x41, 0x7F, 0x80, 0xFF}) {
        Cut cut;
        EXPECT_TRUE(cut.Block(Bytes({byte})));
        EXPECT_EQ(cut.taken, (Characters{Bytes({byte})})) << std::hex << "byte 0x" << byte;
        EXPECT_FALSE(cut.Finish());
    }
}

// Lead bytes one after the other, each followed by a byte that is no trail
// byte: each is a character alone.
TEST(Cp949Cutter, LoneLeadBytesInARowAreEachACharacter)
{
    Cut cut;
    EXPECT_EQ(cut.Blocks({Bytes({0x81, 0x40, 0xB0, 0x5B, 0xFE}), Bytes({0x7B, 0xC7})}),
              (Characters{Bytes({0x81}), "@", Bytes({0xB0}), "[", Bytes({0xFE}), "{", Bytes({0xC7})}));
}

// A new cutter holds nothing.
TEST(Cp949Cutter, NothingWrittenFinishesWithNothing)
{
    Cut cut;
    EXPECT_FALSE(cut.Finish());
    EXPECT_TRUE(cut.taken.empty());
}

// ---- A take that fails ---------------------------------------------------------

struct Refusal
{
    const char* name;
    std::vector<std::string> blocks;   // all but the last are cut with a take that accepts
    int accepted;                      // characters of the last block taken before the refusal
};

class Cp949TakeThatFails : public testing::TestWithParam<Refusal>
{
};

// The last block's cut hands over `accepted` characters, then one that is
// refused: Cut returns false and hands over nothing more.
TEST_P(Cp949TakeThatFails, StopsTheCutAndReturnsFalse)
{
    const Refusal& refusal = GetParam();
    Cut cut;
    for (std::size_t i = 0; i + 1 < refusal.blocks.size(); ++i)
        ASSERT_TRUE(cut.Block(refusal.blocks[i]));
    int handed = 0;
    const std::string& last = refusal.blocks.back();
    const bool done = cut.cutter.Cut(last.data(), last.size(), [&](const char*, std::size_t) {
        return handed++ < refusal.accepted;
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(handed, refusal.accepted + 1) << "nothing is handed over after the refusal";
}

const Refusal kRefusals[] = {
    {"first_single_byte", {"abc"}, 0},
    {"later_single_byte", {"abc"}, 2},
    {"pair_in_the_block", {"a" + Bytes({0xB0, 0xA1}) + "bc"}, 1},
    {"lead_byte_alone_in_the_block", {"a" + Bytes({0xB0}) + "[bc"}, 1},
    {"held_lead_with_its_trail", {Bytes({0xB0}), Bytes({0xA1}) + "bc"}, 0},
    {"held_lead_alone", {Bytes({0xB0}), "[bc"}, 0},
    {"byte_after_the_held_pair", {Bytes({0xB0}), Bytes({0xA1}) + "bc"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Characters, Cp949TakeThatFails, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Finish passes on what `take` says of the held lead byte.
TEST(Cp949Cutter, FinishReturnsFalseWhenTakeFails)
{
    cp949::Cutter cutter;
    const char lead = static_cast<char>(0xB0);
    ASSERT_TRUE(cutter.Cut(&lead, 1, [](const char*, std::size_t) { return true; }));
    int handed = 0;
    EXPECT_FALSE(cutter.Finish([&](const char*, std::size_t length) {
        ++handed;
        EXPECT_EQ(length, 1u);
        return false;
    }));
    EXPECT_EQ(handed, 1);
}

}  // namespace
