/*
 * Tests the chunked array of 64-bit values: its fixed capacity, reads outside the range, inserts
 * and removes that shift elements across chunk borders, inserts and removes outside the range that
 * change nothing, and Reset. Every operation is called through a function pointer on the array and
 * takes the array itself as its first argument. ScopedArray owns one array for the length of a
 * test. Its values() gives the contents as a vector, so the tests can compare them with a
 * std::vector that has the same edits applied.
 */
#include "SearchTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kvn::test {
namespace {

TEST(Array, HoldsAtMost49ChunksAndRefusesMore) {
    ScopedArray array;
    Array* a = array.get();
    // Every append up to ARRAY_MAX_ELEMENTS succeeds. The sizes below show that this is 12544
    // elements, or 49 chunks of 256.
    for (std::int64_t i = 0; i < ARRAY_MAX_ELEMENTS; ++i) ASSERT_NE(a->Append(a, i), 0) << i;
    EXPECT_EQ(a->size, 12544);
    EXPECT_EQ(a->mallocsize, 12544);
    EXPECT_EQ(a->pIndexNum, 49);
    // Once full, both Append and Insert return 0, and size stays at 12544.
    EXPECT_EQ(a->Append(a, 1), 0);
    EXPECT_EQ(a->Insert(a, 1, 0), 0);
    EXPECT_EQ(a->size, 12544);
    EXPECT_EQ(a->GetValue(a, 0), 0);
    EXPECT_EQ(a->GetValue(a, 12543), 12543);
}

TEST(Array, GetValueOutsideIsMinusOne) {
    ScopedArray array({5, 6});
    Array* a = array.get();
    // An index below 0, or at size or beyond it, reads as -1.
    EXPECT_EQ(a->GetValue(a, -1), -1);
    EXPECT_EQ(a->GetValue(a, 2), -1);
    EXPECT_EQ(a->GetValue(a, 1), 6);
    ScopedArray empty;
    EXPECT_EQ(empty.get()->GetValue(empty.get(), 0), -1);
    // A new empty array has allocated no chunk table, so there is nothing to read at index 0.
    EXPECT_EQ(empty.get()->mallocsize, 0);
    EXPECT_EQ(empty.get()->pIndexData, nullptr);
}

// Inserts and removes at places around chunk borders keep every element in order.
TEST(Array, MovesElementsAcrossChunkBorders) {
    // These places sit on each side of the chunk borders at 256 and 512, plus one inside the third
    // chunk.
    const std::int64_t places[] = {0, 1, 255, 256, 257, 511, 512, 700};
    for (std::int64_t at : places) {
        ScopedArray array;
        Array* a = array.get();
        std::vector<std::int64_t> expected(768);
        std::iota(expected.begin(), expected.end(), 0);
        for (std::int64_t v : expected) a->Append(a, v);
        ASSERT_NE(a->Insert(a, -7, at), 0);
        expected.insert(expected.begin() + at, -7);
        EXPECT_EQ(array.values(), expected) << "insert at " << at;
        // 768 values fill three chunks of 256 exactly, so the 769th value after the insert needs a
        // fourth chunk.
        EXPECT_EQ(a->pIndexNum, 4);
        a->Remove(a, at + 1);
        expected.erase(expected.begin() + at + 1);
        EXPECT_EQ(array.values(), expected) << "remove at " << at + 1;
        // The next append goes right after the last element.
        a->Append(a, 999);
        EXPECT_EQ(a->GetValue(a, a->size - 1), 999);
        // The size goes from 768 to 769: the insert adds one, the remove takes one away and the
        // append adds one.
        EXPECT_EQ(a->size, 769);
    }
}

TEST(Array, InsertAndRemoveOutsideTheRangeDoNothing) {
    ScopedArray array({1, 2, 3});
    Array* a = array.get();
    // Index 4 is past size 3 and -1 is negative. Both inserts return 0 and change nothing, and so
    // do the two removes below.
    EXPECT_EQ(a->Insert(a, 9, 4), 0);
    EXPECT_EQ(a->Insert(a, 9, -1), 0);
    a->Remove(a, 3);
    a->Remove(a, -1);
    EXPECT_EQ(array.values(), (std::vector<std::int64_t>{1, 2, 3}));
    // An insert at an index equal to size is allowed and adds the value at the end.
    EXPECT_NE(a->Insert(a, 9, 3), 0);  // at size: appends
    EXPECT_EQ(array.values(), (std::vector<std::int64_t>{1, 2, 3, 9}));
}

TEST(Array, ResetEmptiesAndAllowsReuse) {
    ScopedArray array;
    Array* a = array.get();
    for (int i = 0; i < 300; ++i) a->Append(a, i);
    // Reset drops the chunk table as well as setting size to 0, and the array still accepts
    // appends afterwards.
    a->Reset(a);
    EXPECT_EQ(a->size, 0);
    EXPECT_EQ(a->pIndexNum, 0);
    EXPECT_EQ(a->pIndexData, nullptr);
    a->Append(a, 4);
    EXPECT_EQ(array.values(), std::vector<std::int64_t>{4});
}

}  // namespace
}  // namespace kvn::test
