// Spare memory blocks, shared by every thread: the trip database keeps its
// days' record blocks and trip lists here, the db layer its files' blocks. A
// day's block given back to the system has its pages faulted in again by the
// next day, which costs more than reading the day; and since days are loaded
// on one thread and closed on another, blocks kept per thread (or by each
// thread's allocator) were made again by every thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>

class Db_spare_blocks {
public:
    using Dispose = void (*)(void *block);
    static constexpr int kCount = 16;                      // blocks kept at most
    static constexpr size_t kLargest = size_t{16} << 20;   // bytes of a block kept at most
    static constexpr size_t kMostKept = size_t{64} << 20;  // bytes of all blocks kept at most

    // dispose frees a block given to keep.
    explicit Db_spare_blocks(Dispose dispose) : dispose_(dispose) {}
    // Frees the blocks kept (the program's own sets are never destroyed).
    ~Db_spare_blocks();
    Db_spare_blocks(const Db_spare_blocks &) = delete;
    Db_spare_blocks &operator=(const Db_spare_blocks &) = delete;

    // The block kept last of at least bytes (its pages the likeliest to be in
    // a cache still), its size in *capacity; null when none is large enough.
    // Its contents are what its last user left.
    void *take(size_t bytes, size_t *capacity);
    // Keeps block, of capacity bytes, freeing smaller spares to make room;
    // frees it instead when it is too large or smaller than every spare kept.
    void keep(void *block, size_t capacity);
    // How large to make a new block for bytes, where take found none: the
    // largest block made so far, up to four times bytes (and kLargest), else
    // bytes. A block made for a small day (a Sunday) then serves the larger
    // days after it too, instead of lying unused beside a block made for each
    // of them; pages of a block nothing writes are never faulted in.
    size_t capacity_for(size_t bytes);

private:
    void forget(int index);

    const Dispose dispose_;
    std::mutex lock_;
    void *data_[kCount] = {};
    size_t capacity_[kCount] = {};  // bytes, of data_[i]
    int count_ = 0;                 // blocks kept, the one kept last at count_ - 1
    size_t kept_ = 0;               // bytes of all
    size_t largest_ = 0;            // bytes of the largest block made so far
};

// Blocks of vectors of at least Db_spare_vector_bytes bytes (a day's trip
// list), shared by every thread; a block knows its capacity.
constexpr size_t Db_spare_vector_bytes = size_t{16} << 10;
// A block of at least bytes, a spare one when one is large enough. Throws std::bad_alloc.
void *db_take_vector_block(size_t bytes);
// Keeps the block (from db_take_vector_block) for the next vector, or frees it.
void db_keep_vector_block(void *block) noexcept;

// The allocator of a vector that a day holds: blocks of a day's size come
// from the shared spares and go back to them, so that the next day's vector
// (loaded on any thread) finds its pages faulted in already; small ones are
// plain new and delete.
template <typename T>
struct Db_spare_allocator {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    using value_type = T;

    Db_spare_allocator() = default;
    template <typename U>
    Db_spare_allocator(const Db_spare_allocator<U> &) noexcept
    {
    }

    T *allocate(size_t count)
    {
        if (count > size_t(-1) / 2 / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = count * sizeof(T);
        return static_cast<T *>(bytes < Db_spare_vector_bytes ? ::operator new(bytes) : db_take_vector_block(bytes));
    }
    void deallocate(T *block, size_t count) noexcept
    {
        if (count * sizeof(T) < Db_spare_vector_bytes)
            ::operator delete(block);
        else
            db_keep_vector_block(block);
    }

    template <typename U>
    bool operator==(const Db_spare_allocator<U> &) const noexcept
    {
        return true;
    }
};
