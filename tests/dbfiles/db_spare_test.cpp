// The spare blocks shared by every thread: which size a new block is made
// with, and that a day's vector goes back to them and is found again by the
// next one, whichever thread asks.
#include "dbfiles/dbfilesSpare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

int disposed = 0;
void CountDisposed(void *block)
{
    ++disposed;
    ::operator delete(block);
}

// Each request in turn: its bytes and the capacity a new block gets.
TEST(DbSpareBlocks, MakesANewBlockAsLargeAsTheLargestUpToFourTimesTheRequest)
{
    struct Case {
        const char *name;
        size_t bytes, capacity;
    };
    const Case cases[] = {
        {"the first block as asked", 1000, 1000},
        {"a larger one as asked", 3000, 3000},
        {"a smaller one as large as the largest", 1000, 3000},
        {"exactly a quarter of the largest", 750, 3000},
        {"less than a quarter: as asked", 749, 749},
        {"one byte over the largest: as asked", 3001, 3001},
        {"beyond the largest kept: as asked", Db_spare_blocks::kLargest + 1, Db_spare_blocks::kLargest + 1},
        {"the largest counts up to what is kept", Db_spare_blocks::kLargest / 4, Db_spare_blocks::kLargest},
        {"nothing", 0, 0},
    };
    Db_spare_blocks spares(CountDisposed);
    for (const Case &c : cases)
        EXPECT_EQ(spares.capacity_for(c.bytes), c.capacity) << c.name;
}

TEST(DbSpareBlocks, ABlockMadeForASmallDayServesALargerOne)
{
    disposed = 0;
    {
        Db_spare_blocks spares(CountDisposed);
        size_t capacity = 0;
        ASSERT_EQ(spares.take(300000, &capacity), nullptr);
        capacity = spares.capacity_for(300000);
        void *weekday = ::operator new(capacity);
        spares.keep(weekday, capacity);

        // A Sunday takes the weekday's block; the next weekday, while the
        // Sunday holds it, gets a block of the weekday's size made.
        void *sunday = spares.take(120000, &capacity);
        EXPECT_EQ(sunday, weekday);
        EXPECT_EQ(capacity, 300000u);
        ASSERT_EQ(spares.take(290000, &capacity), nullptr);
        capacity = spares.capacity_for(120000);
        EXPECT_EQ(capacity, 300000u);
        void *other = ::operator new(capacity);
        spares.keep(other, capacity);
        spares.keep(sunday, 300000);

        // Both serve any day up to the weekday's size.
        void *first = spares.take(300000, &capacity);
        void *second = spares.take(299999, &capacity);
        EXPECT_NE(first, nullptr);
        EXPECT_NE(second, nullptr);
        EXPECT_EQ(spares.take(1, &capacity), nullptr);
        spares.keep(first, 300000);
        spares.keep(second, 300000);
        EXPECT_EQ(disposed, 0);
    }
    EXPECT_EQ(disposed, 2); // the kept ones, with the set
}

// Large enough that no day of the other tests kept a larger spare.
using SpareInts = std::vector<std::int32_t, Db_spare_allocator<std::int32_t>>;
constexpr size_t kInts = size_t{1} << 19;

TEST(DbSpareAllocator, AVectorsBlockIsFoundAgainOnAnotherThread)
{
    const std::int32_t *block = nullptr;
    {
        SpareInts first(kInts);
        std::iota(first.begin(), first.end(), 0);
        EXPECT_EQ(first[kInts - 1], static_cast<std::int32_t>(kInts - 1));
        block = first.data();
    }
    const std::int32_t *found = nullptr;
    std::thread other([&found] {
        SpareInts next(kInts / 2, 7);
        found = next.data();
        EXPECT_EQ(next.front(), 7);
        EXPECT_EQ(next.back(), 7);
        // Grown beyond the block it took: a new one, the values kept.
        next.resize(kInts * 2, 9);
        EXPECT_EQ(next[kInts / 2 - 1], 7);
        EXPECT_EQ(next.back(), 9);
    });
    other.join();
    EXPECT_EQ(found, block);
}

TEST(DbSpareAllocator, SmallVectorsAreOrdinary)
{
    SpareInts small(10, 3);
    small.push_back(4);
    EXPECT_EQ(small.size(), 11u);
    EXPECT_EQ(std::accumulate(small.begin(), small.end(), 0), 34);
    SpareInts none;
    EXPECT_TRUE(none.empty());
    EXPECT_THROW(SpareInts(SpareInts().max_size() + 1), std::length_error);
}

} // namespace
