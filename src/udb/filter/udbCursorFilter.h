// TCursorFilter: a table dataset's Filter text over the records of its table
// cursor. Field names are the cursor's visible fields; values are read from
// the record image of the table's layout.
#pragma once

#include "DbTypes.h"
#include "udbCollation.h"
#include "udbFilterEvaluator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace udb {

class TTableCursor;

class TCursorFilter {
public:
    // Prepares the text for the cursor's fields: 10051 when it cannot be
    // parsed, 10059 / 10058 for a date or time that cannot be read.
    TCursorFilter(const TTableCursor& cursor, const std::string& text, TFilterOptions options,
                  TSortOrder order);

    // Whether a record image of the cursor's table passes.
    bool Passes(const TTableCursor& cursor, const std::vector<uint8_t>& record) const;

private:
    TUdbBaseFilterEvaluator FEvaluator;
};

} // namespace udb
