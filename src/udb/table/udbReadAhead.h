// Records read ahead in index order for a sequential scan. Any change to the
// table clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace udb {

struct TReadAheadItem {
    uint64_t RecordAddress = 0;
    std::vector<uint8_t> Record;
    std::vector<uint8_t> Key;
};

class TReadAheadBuffer {
public:
    void Clear();
    void Fill(int64_t windowStart, std::vector<TReadAheadItem> items);
    // The item at an index position, nullptr outside the window.
    const TReadAheadItem* At(int64_t position) const;

    int64_t WindowStart() const { return FWindowStart; }
    int64_t WindowLength() const { return static_cast<int64_t>(FItems.size()); }
    // The number of records of the current range, when known.
    void SetRangeCount(int64_t count);
    int64_t RangeCount() const { return FRangeCount; }
    bool RangeCountValid() const { return FRangeCountValid; }

private:
    std::vector<TReadAheadItem> FItems;
    int64_t FWindowStart = 0;
    int64_t FRangeCount = 0;
    bool FRangeCountValid = false;
};

} // namespace udb
