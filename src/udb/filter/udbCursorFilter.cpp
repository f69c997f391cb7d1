#include "udbCursorFilter.h"

#include "udbNativeValue.h"
#include "udbTableCursor.h"

namespace udb {

TCursorFilter::TCursorFilter(const TTableCursor& cursor, const std::string& text, TFilterOptions options,
                             TSortOrder order) {
    TExprOptions exprOptions;
    exprOptions.CaseInsensitive = (options & foCaseInsensitive) != 0;
    exprOptions.PartialCompare = (options & foNoPartialCompare) == 0;
    exprOptions.SortOrder = order;
    FEvaluator.AssignExpr(text, TCursorFieldResolver(cursor), exprOptions);
}

bool TCursorFilter::Passes(const TTableCursor& cursor, const std::vector<uint8_t>& record) const {
    return FEvaluator.Passes(TCursorRecordAccess(cursor, record));
}

} // namespace udb
