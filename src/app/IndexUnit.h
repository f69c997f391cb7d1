// An index of integer keys over the records of a memory table.
//
// Keys are the engine rows' automatic identifiers. Lookups are binary
// searches with two constant-time shortcuts: the last key found again, and
// the highest key (new flights are appended with the highest key).
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace skylore {

class TMemRecord;

class EIndexKeyViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EIndexNotSorted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TIndexItem {
    std::int32_t Key;
    TMemRecord* Record; // not owned
};

class TIndex {
public:
    // Appends the pair and marks the index unsorted; a key already present
    // raises EIndexKeyViolation.
    void AddItem(std::int32_t key, TMemRecord* record);
    // Adds the pair at its sorted place (the index must be sorted).
    void InsertSorted(std::int32_t key, TMemRecord* record);
    void Sort();
    bool Sorted() const { return sorted_; }

    // The record with the key, or null. Raises EIndexNotSorted on an
    // unsorted index. Remembers where the item was found.
    TMemRecord* FindKey(std::int32_t key);
    // Removes the item found by the last successful FindKey, if any.
    void DeleteFoundItem();
    void Clear();

    std::size_t Count() const { return items_.size(); }
    bool Contains(std::int32_t key) const;

private:
    void ForgetCache() { cachePos_ = -1; }
    void Remember(std::int64_t pos) { cachePos_ = pos; }

    std::vector<TIndexItem> items_;
    bool sorted_ = true;
    // Position of the last item found; -1 when none. Every change of the
    // items forgets it, so a remembered position is always the present one.
    std::int64_t cachePos_ = -1;
    // Every key was added above the one before it (in item order).
    bool keysRise_ = true;
};

} // namespace skylore
