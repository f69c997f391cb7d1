#include "IndexUnit.h"

#include <algorithm>

namespace skylore {

void TIndex::AddItem(std::int32_t key, TMemRecord* record) {
    // Tables are mostly loaded in key order: a key above the last one added
    // cannot be present, which keeps loading linear.
    const bool above = !items_.empty() && key > items_.back().Key && keysRise_;
    if (items_.empty())
        keysRise_ = true;
    else if (!above)
        keysRise_ = false;
    if (!above && Contains(key))
        throw EIndexKeyViolation("TIndex.AddItem : Key Violation. Keyvalue: " + std::to_string(key));
    items_.push_back({key, record});
    sorted_ = false;
    ForgetCache();
}

void TIndex::InsertSorted(std::int32_t key, TMemRecord* record) {
    if (!sorted_)
        Sort();
    const auto at = std::lower_bound(items_.begin(), items_.end(), key,
                                     [](const TIndexItem& item, std::int32_t k) { return item.Key < k; });
    if (at != items_.end() && at->Key == key)
        throw EIndexKeyViolation("TIndex.AddItem : Key Violation. Keyvalue: " + std::to_string(key));
    items_.insert(at, {key, record});
    ForgetCache();
}

bool TIndex::Contains(std::int32_t key) const {
    if (sorted_)
        return std::binary_search(items_.begin(), items_.end(), TIndexItem{key, nullptr},
                                  [](const TIndexItem& a, const TIndexItem& b) { return a.Key < b.Key; });
    return std::any_of(items_.begin(), items_.end(), [key](const TIndexItem& i) { return i.Key == key; });
}

void TIndex::Sort() {
    std::sort(items_.begin(), items_.end(),
              [](const TIndexItem& a, const TIndexItem& b) { return a.Key < b.Key; });
    sorted_ = true;
    keysRise_ = true;
    ForgetCache();
}

TMemRecord* TIndex::FindKey(std::int32_t key) {
    if (!sorted_)
        throw EIndexNotSorted("The index has not been sorted");
    const auto count = static_cast<std::int64_t>(items_.size());
    if (count == 0)
        return nullptr;
    if (cachePos_ >= 0 && cachePos_ < count && items_[cachePos_].Key == key)
        return items_[cachePos_].Record;
    if (items_[count - 1].Key == key) {
        Remember(count - 1);
        return items_[count - 1].Record;
    }
    if (count == 1)
        return nullptr;
    // The last item was compared above, so the search range's upper bound is
    // always an item already known not to match.
    std::int64_t low = 0, high = count - 1;
    for (;;) {
        const std::int64_t mid = low + (high - low) / 2;
        const std::int32_t midKey = items_[mid].Key;
        if (midKey == key) {
            Remember(mid);
            return items_[mid].Record;
        }
        if (high - low <= 1)
            return nullptr;
        if (midKey < key)
            low = mid;
        else
            high = mid;
    }
}

void TIndex::DeleteFoundItem() {
    if (cachePos_ < 0 || cachePos_ >= static_cast<std::int64_t>(items_.size()))
        return;
    items_.erase(items_.begin() + cachePos_);
    ForgetCache();
}

void TIndex::Clear() {
    items_.clear();
    keysRise_ = true;
    sorted_ = true;
    ForgetCache();
}

} // namespace skylore
