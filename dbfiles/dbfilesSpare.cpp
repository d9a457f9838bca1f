#include "dbfiles/dbfilesSpare.h"

#include <algorithm>

void *Db_spare_blocks::take(size_t bytes, size_t *capacity)
{
    std::lock_guard<std::mutex> guard(lock_);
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

void Db_spare_blocks::forget(int index)
{
    kept_ -= capacity_[index];
    std::copy(data_ + index + 1, data_ + count_, data_ + index);
    std::copy(capacity_ + index + 1, capacity_ + count_, capacity_ + index);
    --count_;
}
