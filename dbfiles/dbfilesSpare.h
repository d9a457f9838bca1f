// Spare memory blocks, shared by every thread: the trip database keeps its
// days' record blocks here, the db layer its files' blocks. A day's block
// given back to the system has its pages faulted in again by the next day,
// which costs more than reading the day; and since days are loaded on one
// thread and closed on another, blocks kept per thread were made again by
// every thread.
#pragma once

#include <cstddef>
#include <mutex>

class Db_spare_blocks {
public:
    using Dispose = void (*)(void *block);
    static constexpr int kCount = 16;                      // blocks kept at most
    static constexpr size_t kLargest = size_t{16} << 20;   // bytes of a block kept at most
    static constexpr size_t kMostKept = size_t{64} << 20;  // bytes of all blocks kept at most

    // dispose frees a block given to keep.
    explicit Db_spare_blocks(Dispose dispose) : dispose_(dispose) {}
    Db_spare_blocks(const Db_spare_blocks &) = delete;
    Db_spare_blocks &operator=(const Db_spare_blocks &) = delete;

    // The block kept last of at least bytes (its pages the likeliest to be in
    // a cache still), its size in *capacity; null when none is large enough.
    // Its contents are what its last user left.
    void *take(size_t bytes, size_t *capacity);
    // Keeps block, of capacity bytes, freeing smaller spares to make room;
    // frees it instead when it is too large or smaller than every spare kept.
    void keep(void *block, size_t capacity);

private:
    void forget(int index);

    const Dispose dispose_;
    std::mutex lock_;
    void *data_[kCount] = {};
    size_t capacity_[kCount] = {};  // bytes, of data_[i]
    int count_ = 0;                 // blocks kept, the one kept last at count_ - 1
    size_t kept_ = 0;               // bytes of all
};
