#include "udbReadAhead.h"

namespace udb {

void TReadAheadBuffer::Clear() {
    FItems.clear();
    FWindowStart = 0;
    FRangeCount = 0;
    FRangeCountValid = false;
}

void TReadAheadBuffer::Fill(int64_t windowStart, std::vector<TReadAheadItem> items) {
    FWindowStart = windowStart;
    FItems = std::move(items);
}

const TReadAheadItem* TReadAheadBuffer::At(int64_t position) const {
    if (position < FWindowStart || position >= FWindowStart + WindowLength())
        return nullptr;
    return &FItems[static_cast<size_t>(position - FWindowStart)];
}

void TReadAheadBuffer::SetRangeCount(int64_t count) {
    FRangeCount = count;
    FRangeCountValid = true;
}

} // namespace udb
