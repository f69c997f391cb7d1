/*
 * Presents rows that were already computed as a read-only dataset. A record buffer holds only a
 * row number as a 32-bit integer. GetFieldData turns that row's TValue into field bytes when a
 * field is read, and bookmarks reuse those same buffer bytes. FCursor runs from -1, before the
 * first row, to RowCount, after the last. SetRows is only allowed while the set is closed, and
 * InternalOpen then builds the field definitions and compiles the Filter text. The filter reads
 * rows through the two helper classes below.
 */
#include "udbSqlResultSet.h"

#include "DbConvert.h"
#include "DbErrors.h"
#include "udbFilterEvaluator.h"
#include "udbQuery.h"

#include <algorithm>
#include <cstring>

namespace udb {

namespace {

// Copies the value's bytes in native byte order, and data ends up exactly sizeof(T) long.
template <class T> void Pack(T value, TFieldData& data) {
    data.resize(sizeof(T));
    std::memcpy(data.data(), &value, sizeof(T));
}

// The columns by name, for a Filter text.
class TColumnResolver : public TExprFieldResolver {
public:
    explicit TColumnResolver(const std::vector<TSqlResultColumn>& columns) : FColumns(columns) {}
    // Only unqualified names are found, so a table-qualified name never matches. The number
    // answered is the column index counted from 0, the same numbering TRowValues::FieldValue uses.
    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override {
        if (!table.empty())
            return {};
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (SameName(FColumns[i].Name, std::string(name)))
                return TExprFieldInfo{static_cast<int>(i), FColumns[i].DataType, FColumns[i].Size};
        return {};
    }

private:
    const std::vector<TSqlResultColumn>& FColumns;
};

// One row's values, for a Filter text.
class TRowValues : public TExprRecordAccess {
public:
    TRowValues(const TSqlRows& rows, int row) : FRows(rows), FRow(row) {}
    // Blob columns and numbers outside the columns read as null, so a filter never sees blob
    // contents.
    TValue FieldValue(int fieldNo) const override {
        if (fieldNo < 0 || static_cast<size_t>(fieldNo) >= FRows.Columns.size() ||
            IsBlobFieldType(FRows.Columns[static_cast<size_t>(fieldNo)].DataType))
            return TValue::Null();
        return FRows.Rows[static_cast<size_t>(FRow)][static_cast<size_t>(fieldNo)];
    }

private:
    const TSqlRows& FRows;
    int FRow;
};

} // namespace

TSqlResultSet::TSqlResultSet(TUdbQuery* query) : FQuery(query) {}

TDataSource* TSqlResultSet::MasterDataSource() const {
    return FQuery ? FQuery->DataSource() : nullptr;
}

// Close may throw, but an exception must not leave a destructor, so it is dropped here.
TSqlResultSet::~TSqlResultSet() {
    try {
        Close();
    } catch (...) {
    }
}

// The rows can only be swapped while the set is inactive. The cursor goes back to before the first
// row.
void TSqlResultSet::SetRows(TSqlRows rows) {
    CheckInactive();
    FRows = std::move(rows);
    FCursor = -1;
}

// Field definitions are added in column order, so field n (counted from 1) is column n-1, which
// GetFieldData relies on.
void TSqlResultSet::InternalOpen() {
    FieldDefs().Clear();
    IndexDefs().Clear();
    for (const TSqlResultColumn& column : FRows.Columns)
        FieldDefs().Add(column.Name, column.DataType, column.Size);
    FCursor = -1;
    PrepareFilter();
}

// No evaluator is kept when filtering is off or the text is empty. Partial compare is on unless
// foNoPartialCompare is set, and comparisons follow the rows' own sort order.
void TSqlResultSet::PrepareFilter() {
    if (!Filtered() || Filter().empty()) {
        FFilter.reset();
        return;
    }
    auto filter = std::make_unique<TUdbBaseFilterEvaluator>();
    TExprOptions options;
    options.CaseInsensitive = (FilterOptions() & foCaseInsensitive) != 0;
    options.PartialCompare = (FilterOptions() & foNoPartialCompare) == 0;
    options.SortOrder = FRows.Order;
    filter->AssignExpr(Filter(), TColumnResolver(FRows.Columns), options);
    FFilter = std::move(filter);
}

// A row must pass both the compiled Filter expression and the base dataset's FilterAccepts check.
bool TSqlResultSet::Accepts(TRecordBuffer& buffer) {
    const int row = RowOf(buffer);
    if (FFilter && Filtered() && !FFilter->Passes(TRowValues(FRows, row)))
        return false;
    return FilterAccepts(buffer);
}

// A buffer holds the number of its row (-1 for none).
int TSqlResultSet::RowOf(const TRecordBuffer& buffer) {
    int32_t row = -1;
    if (buffer.Data.size() == sizeof(row))
        std::memcpy(&row, buffer.Data.data(), sizeof(row));
    return row;
}

void TSqlResultSet::SetRow(TRecordBuffer& buffer, int row) {
    const int32_t value = row;
    buffer.Data.resize(sizeof(value));
    std::memcpy(buffer.Data.data(), &value, sizeof(value));
}

// The loop moves in the mode's direction past rows the filter rejects. For example, with 3 rows,
// FCursor at 1 and row 2 rejected, gmNext sets FCursor to 2 and then to 3 and answers grEOF. A
// rejected current row answers grEOF instead of moving. With 0 rows, gmNext sets FCursor to 0 and
// answers grEOF.
TGetResult TSqlResultSet::GetRecord(TRecordBuffer& buffer, TGetMode mode) {
    const int count = RowCount();
    for (;;) {
        switch (mode) {
        case gmCurrent:
            if (FCursor < 0)
                return grBOF;
            if (FCursor >= count)
                return grEOF;
            break;
        case gmNext:
            if (FCursor >= count - 1) {
                FCursor = count;
                return grEOF;
            }
            ++FCursor;
            break;
        case gmPrior:
            if (FCursor <= 0) {
                FCursor = -1;
                return grBOF;
            }
            --FCursor;
            break;
        }
        SetRow(buffer, FCursor);
        if (Accepts(buffer))
            return grOK;
        if (mode == gmCurrent)
            return grEOF;
    }
}

// A buffer without a valid row leaves the cursor where it is.
void TSqlResultSet::InternalSetToRecord(const TRecordBuffer& buffer) {
    const int row = RowOf(buffer);
    if (row >= 0 && row < RowCount())
        FCursor = row;
}

// A new record starts without a row.
void TSqlResultSet::InternalInitRecord(TRecordBuffer& buffer) {
    SetRow(buffer, -1);
}

// The set is read-only, so posting and deleting always raise an error.
void TSqlResultSet::InternalPost(TRecordBuffer& /*buffer*/) {
    DatabaseError(dbmsg::DataSetReadOnly);
}

void TSqlResultSet::InternalDelete() {
    DatabaseError(dbmsg::DataSetReadOnly);
}

// FieldNo counts from 1. A null value, or a value whose kind does not fit the column type, answers
// false. Integers are narrowed by a cast to the column's width. Floats, currency, dates and times
// are stored as a double.
bool TSqlResultSet::GetFieldData(const TField& field, const TRecordBuffer& buffer, TFieldData& data) {
    const int row = RowOf(buffer);
    const int column = field.FieldNo() - 1;
    if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(FRows.Columns.size()))
        return false;
    const TValue& v = FRows.Rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    if (v.IsNull())
        return false;
    const bool number = v.Kind() == TValue::vkInteger || v.Kind() == TValue::vkFloat;
    const double real = v.Kind() == TValue::vkInteger ? static_cast<double>(v.Integer())
                        : v.Kind() == TValue::vkFloat ? v.Float()
                                                      : 0.0;
    switch (FRows.Columns[static_cast<size_t>(column)].DataType) {
    case ftSmallint:
        if (v.Kind() != TValue::vkInteger)
            return false;
        Pack(static_cast<int16_t>(v.Integer()), data);
        return true;
    case ftWord:
        if (v.Kind() != TValue::vkInteger)
            return false;
        Pack(static_cast<uint16_t>(v.Integer()), data);
        return true;
    case ftInteger:
    case ftAutoInc:
        if (v.Kind() != TValue::vkInteger)
            return false;
        Pack(static_cast<int32_t>(v.Integer()), data);
        return true;
    case ftBoolean:
        if (v.Kind() != TValue::vkBoolean)
            return false;
        data.assign(1, v.Boolean() ? 1 : 0);
        return true;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (!number)
            return false;
        Pack(real, data);
        return true;
    // A wide string is stored as UTF-16 code units of 2 bytes each. Text that cannot be converted
    // answers false.
    case ftWideString: {
        if (v.Kind() != TValue::vkString)
            return false;
        auto wide = Utf8ToUtf16(v.String());
        if (!wide)
            return false;
        data.resize(wide->size() * 2);
        if (!wide->empty())
            std::memcpy(data.data(), wide->data(), data.size());
        return true;
    }
    default:
        // Text, bytes and blobs: the bytes as they are.
        if (v.Kind() == TValue::vkString)
            data.assign(v.String().begin(), v.String().end());
        else if (v.Kind() == TValue::vkBytes)
            data = v.Bytes();
        else
            return false;
        return true;
    }
}

void TSqlResultSet::SetFieldData(const TField& /*field*/, TRecordBuffer& /*buffer*/,
                                 const TFieldData* /*data*/) {
    DatabaseError(dbmsg::DataSetReadOnly);
}

// Rows are only counted one by one when filtering is active and either a Filter expression or an
// OnFilterRecord handler exists. For example, 5 rows of which 2 pass gives 2.
int TSqlResultSet::GetRecordCount() {
    if (!Filtered() || (!FFilter && !OnFilterRecord()))
        return RowCount();
    int count = 0;
    TRecordBuffer buffer;
    for (int row = 0; row < RowCount(); ++row) {
        SetRow(buffer, row);
        count += Accepts(buffer) ? 1 : 0;
    }
    return count;
}

// Record numbers count from 1, and -1 means no row.
int TSqlResultSet::GetRecNo(const TRecordBuffer& buffer) {
    const int row = RowOf(buffer);
    return row < 0 ? -1 : row + 1;
}

// The row is clamped into range. A recNo of 0 or less goes to row 0, one past the end goes to the
// last row, and an empty set goes to 0.
void TSqlResultSet::InternalSetRecNo(int recNo) {
    FCursor = std::clamp(recNo - 1, 0, std::max(RowCount() - 1, 0));
}

TBookmark TSqlResultSet::GetBookmarkData(const TRecordBuffer& buffer) {
    return TBookmark(reinterpret_cast<const char*>(buffer.Data.data()), buffer.Data.size());
}

bool TSqlResultSet::BookmarkValid(const TBookmark& bookmark) {
    if (!Active() || bookmark.size() != sizeof(int32_t))
        return false;
    int32_t row;
    std::memcpy(&row, bookmark.data(), sizeof(row));
    return row >= 0 && row < RowCount();
}

// A bookmark that is not 4 bytes long counts as row -1, so it sorts before every valid bookmark.
int TSqlResultSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    auto row = [](const TBookmark& mark) {
        int32_t value = -1;
        if (mark.size() == sizeof(value))
            std::memcpy(&value, mark.data(), sizeof(value));
        return value;
    };
    const int32_t x = row(a), y = row(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Invalid or out-of-range bookmarks raise "Record not found" before the cursor moves.
void TSqlResultSet::InternalGotoBookmark(const TBookmark& bookmark) {
    if (!BookmarkValid(bookmark))
        DatabaseError("Record not found");
    int32_t row = 0;
    std::memcpy(&row, bookmark.data(), sizeof(row));
    FCursor = row;
}

} // namespace udb
