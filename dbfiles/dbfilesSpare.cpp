/*
 * Keeps freed memory blocks in a small mutex-guarded list so they can be reused, and builds vector
 * blocks on top of it. Db_spare_blocks::take returns the most recently kept block that is large
 * enough, keep stores a block or disposes of it, and capacity_for decides how large a new block
 * should be. db_take_vector_block and db_keep_vector_block share one process-wide set of spares,
 * writing each block's capacity in a header in front of the elements.
 */
#include "dbfiles/dbfilesSpare.h"

#include <algorithm>
#include <cstring>

Db_spare_blocks::~Db_spare_blocks()
{
    for (int i = 0; i < count_; ++i)
        dispose_(data_[i]);
}

void *Db_spare_blocks::take(size_t bytes, size_t *capacity)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Searching from count_ - 1 downward returns the block kept last among those that fit.
    for (int i = count_ - 1; i >= 0; --i) {
        if (capacity_[i] < bytes)
            continue;
        void *block = data_[i];
        *capacity = capacity_[i];
        forget(i);
        return block;
    }
    return nullptr;
}

void Db_spare_blocks::keep(void *block, size_t capacity)
{
    if (block == nullptr)
        return;
    if (capacity <= kLargest) {
        std::lock_guard<std::mutex> guard(lock_);
        // Room made by freeing the smallest spares, while they are smaller than this block.
        while (count_ > 0 && (count_ == kCount || kept_ + capacity > kMostKept)) {
            const int smallest = static_cast<int>(std::min_element(capacity_, capacity_ + count_) - capacity_);
            // A spare at least as large as this block is never freed for it; the check below then
            // fails and the block is disposed of instead.
            if (capacity_[smallest] >= capacity)
                break;
            dispose_(data_[smallest]);
            forget(smallest);
        }
        if (count_ < kCount && kept_ + capacity <= kMostKept) {
            data_[count_] = block;
            capacity_[count_] = capacity;
            ++count_;
            kept_ += capacity;
            return;
        }
    }
    dispose_(block);
}

size_t Db_spare_blocks::capacity_for(size_t bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    // With largest_ at 8 MiB, a request for 3 MiB gets 8 MiB because 8 / 4 <= 3. A request for 1
    // MiB gets just 1 MiB, because 2 > 1.
    const size_t made = largest_ > bytes && largest_ / 4 <= bytes ? largest_ : bytes;
    largest_ = std::max(largest_, std::min(made, kLargest));
    return made;
}

void Db_spare_blocks::forget(int index)
{
    kept_ -= capacity_[index];
    // Later entries shift down, so the list stays in the order the blocks were kept.
    std::copy(data_ + index + 1, data_ + count_, data_ + index);
    std::copy(capacity_ + index + 1, capacity_ + count_, capacity_ + index);
    --count_;
}

namespace {

// A vector block starts with its capacity (bytes, the header included); the
// vector's elements follow, aligned for anything.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(size_t));

// Never destroyed: days may be closed until the program's very end.
Db_spare_blocks &vector_spares()
{
    static auto *spares = new Db_spare_blocks([](void *block) { ::operator delete(block); });
    return *spares;
}

} // namespace

void *db_take_vector_block(size_t bytes)
{
    // Rejecting values above half the range keeps bytes + kHeader from overflowing.
    if (bytes > size_t(-1) / 2)
        throw std::bad_alloc();
    const size_t wanted = bytes + kHeader;
    size_t capacity = 0;
    auto *block = static_cast<unsigned char *>(vector_spares().take(wanted, &capacity));
    if (!block) {
        capacity = vector_spares().capacity_for(wanted);
        block = static_cast<unsigned char *>(::operator new(capacity));
    }
    // The header lets db_keep_vector_block recover the capacity from the element pointer alone.
    std::memcpy(block, &capacity, sizeof capacity);
    return block + kHeader;
}

void db_keep_vector_block(void *elements) noexcept
{
    if (elements == nullptr)
        return;
    unsigned char *block = static_cast<unsigned char *>(elements) - kHeader;
    size_t capacity = 0;
    std::memcpy(&capacity, block, sizeof capacity);
    vector_spares().keep(block, capacity);
}
