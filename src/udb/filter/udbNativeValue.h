// Values of a table cursor's records for expressions: the framework's native
// field data converted to and from expression values, and a record image
// seen as expression input.
#pragma once

#include "DbTypes.h"
#include "DbValue.h"
#include "udbExprNode.h"

#include <cstdint>
#include <vector>

namespace udb {

class TTableCursor;

// A value from the native data of a field type.
TValue NativeToValue(TFieldType type, const TFieldData& data);

// Whether a value can be stored in a column, and where it lies when not.
enum class TNativeFit {
    nfFits,
    nfBelowAll, // smaller than any value the column can hold
    nfAboveAll, // larger than any value the column can hold
    nfInvalid   // of another type, or a text longer than the column
};

// The native data of a value for a column of the type and size.
TNativeFit ValueToNative(TFieldType type, int size, const TValue& value, TFieldData& data);

// The visible fields of a cursor's table by name (optionally qualified by
// the table's name).
class TCursorFieldResolver : public TExprFieldResolver {
public:
    explicit TCursorFieldResolver(const TTableCursor& cursor) : FCursor(cursor) {}
    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override;

private:
    const TTableCursor& FCursor;
};

// The fields of a record image of a cursor's table as expression input.
class TCursorRecordAccess : public TExprRecordAccess {
public:
    TCursorRecordAccess(const TTableCursor& cursor, const std::vector<uint8_t>& record)
        : FCursor(cursor), FRecord(record) {}
    TValue FieldValue(int fieldNo) const override;

private:
    const TTableCursor& FCursor;
    const std::vector<uint8_t>& FRecord;
};

} // namespace udb
