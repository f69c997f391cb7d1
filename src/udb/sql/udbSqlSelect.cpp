#include "udbSqlSelect.h"

#include "DbConvert.h"
#include "DbDataSet.h"
#include "udbExprEvaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace udb {

namespace {

using TRow = std::vector<TValue>;

// What the expressions of a query read: the table's current record while
// rows are read, or a group's first record and its aggregate values while
// groups are turned into rows; aggregates are the fields after the table's.
class TRowAccess : public TExprRecordAccess {
public:
    TRowAccess(int fieldCount, const TSqlParamLookup& params) : FFieldCount(fieldCount), FParams(params) {}

    void ReadTable(const TDataSet* table) {
        FTable = table;
        FSnapshot = nullptr;
        FAggregates = nullptr;
    }
    void ReadGroup(const TRow* fields, const TRow* aggregates) {
        FTable = nullptr;
        FSnapshot = fields;
        FAggregates = aggregates;
    }

    TValue FieldValue(int fieldNo) const override {
        if (fieldNo < 0)
            return TValue::Null();
        if (fieldNo >= FFieldCount) {
            const size_t i = static_cast<size_t>(fieldNo - FFieldCount);
            return FAggregates && i < FAggregates->size() ? (*FAggregates)[i] : TValue::Null();
        }
        if (FSnapshot)
            return static_cast<size_t>(fieldNo) < FSnapshot->size()
                       ? (*FSnapshot)[static_cast<size_t>(fieldNo)]
                       : TValue::Null();
        if (!FTable || fieldNo >= FTable->FieldCount())
            return TValue::Null();
        TField& field = FTable->Fields(fieldNo);
        if (IsBlobFieldType(field.DataType()))
            return TValue::Null(); // expressions do not read blobs
        return field.AsVariant();
    }

    TValue ParamValue(std::string_view name) const override {
        return FParams ? FParams(name) : TValue::Null();
    }

private:
    int FFieldCount;
    const TSqlParamLookup& FParams;
    const TDataSet* FTable = nullptr;
    const TRow* FSnapshot = nullptr;
    const TRow* FAggregates = nullptr;
};

struct TValueLess {
    TSortOrder Order;
    bool operator()(const TValue& a, const TValue& b) const { return CompareSqlValues(a, b, Order) < 0; }
};

// Compares the first Width values of two rows.
struct TRowLess {
    TSortOrder Order;
    size_t Width;
    bool operator()(const TRow& a, const TRow& b) const {
        for (size_t i = 0; i < Width; ++i)
            if (int c = CompareSqlValues(a[i], b[i], Order))
                return c < 0;
        return false;
    }
};

bool IsNumber(const TValue& v) {
    return v.Kind() == TValue::vkInteger || v.Kind() == TValue::vkFloat;
}

double NumberOf(const TValue& v) {
    return v.Kind() == TValue::vkInteger ? static_cast<double>(v.Integer()) : v.Float();
}

struct TAggregateState {
    int64_t Count = 0;
    bool IntegerSum = true;
    int64_t IntSum = 0;
    double FloatSum = 0;
    TValue Best;
    std::unique_ptr<std::set<TValue, TValueLess>> Seen; // DISTINCT
};

struct TGroup {
    TRow Fields; // the table's fields in the group's first row
    std::vector<TAggregateState> States;
};

void Accumulate(const TSelectAggregate& a, TAggregateState& s, const TValue& value, TSortOrder order) {
    if (a.Star) {
        ++s.Count;
        return;
    }
    if (value.IsNull())
        return;
    if (a.Distinct) {
        if (!s.Seen)
            s.Seen = std::make_unique<std::set<TValue, TValueLess>>(TValueLess{order});
        if (!s.Seen->insert(value).second)
            return;
    }
    switch (a.Func) {
    case TAggregateFunc::Count:
        ++s.Count;
        break;
    case TAggregateFunc::Sum:
    case TAggregateFunc::Avg: {
        TValue v = value;
        if (v.Kind() == TValue::vkString) { // only a parameter gives text here
            auto f = TextToFloat(v.String());
            if (!f)
                return;
            v = TValue(*f);
        }
        if (!IsNumber(v))
            return;
        ++s.Count;
        if (s.IntegerSum && v.Kind() == TValue::vkInteger) {
            int64_t sum = 0;
            if (!__builtin_add_overflow(s.IntSum, v.Integer(), &sum)) {
                s.IntSum = sum;
                break;
            }
        }
        if (s.IntegerSum) {
            s.FloatSum = static_cast<double>(s.IntSum);
            s.IntegerSum = false;
        }
        s.FloatSum += NumberOf(v);
        break;
    }
    case TAggregateFunc::Min:
    case TAggregateFunc::Max: {
        if (s.Best.IsNull()) {
            s.Best = value;
            break;
        }
        const int c = CompareSqlValues(value, s.Best, order);
        if ((a.Func == TAggregateFunc::Min && c < 0) || (a.Func == TAggregateFunc::Max && c > 0))
            s.Best = value;
        break;
    }
    }
}

TValue AggregateResult(const TSelectAggregate& a, const TAggregateState& s) {
    switch (a.Func) {
    case TAggregateFunc::Count:
        return TValue(s.Count);
    case TAggregateFunc::Sum:
        if (s.Count == 0)
            return TValue::Null();
        return s.IntegerSum ? TValue(s.IntSum) : TValue(s.FloatSum);
    case TAggregateFunc::Avg:
        if (s.Count == 0)
            return TValue::Null();
        return TValue((s.IntegerSum ? static_cast<double>(s.IntSum) : s.FloatSum) /
                      static_cast<double>(s.Count));
    case TAggregateFunc::Min:
    case TAggregateFunc::Max:
        return s.Best;
    }
    return TValue::Null();
}

bool IsFloatLike(TFieldType t) {
    return t == ftFloat || t == ftCurrency || IsDateTimeType(t);
}

bool IsTextLike(TFieldType t) {
    return IsStringType(t) || t == ftMemo || t == ftFmtMemo;
}

bool IsBinaryLike(TFieldType t) {
    return t == ftBlob || t == ftGraphic || t == ftBytes;
}

bool FitsInteger(TFieldType t, int64_t v) {
    switch (t) {
    case ftSmallint:
        return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
    case ftWord:
        return v >= 0 && v <= std::numeric_limits<uint16_t>::max();
    case ftInteger:
    case ftAutoInc:
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    default:
        return false;
    }
}

// Whether a column of the type holds the value as it is.
bool Fits(TFieldType t, const TValue& v) {
    switch (v.Kind()) {
    case TValue::vkNull:
        return true;
    case TValue::vkInteger:
        return FitsInteger(t, v.Integer()) || IsFloatLike(t);
    case TValue::vkFloat:
        return IsFloatLike(t);
    case TValue::vkBoolean:
        return t == ftBoolean;
    case TValue::vkString:
        return IsTextLike(t) || IsBinaryLike(t);
    case TValue::vkBytes:
        return IsBinaryLike(t);
    }
    return false;
}

// The type of a column whose expression has none (a parameter or NULL): the
// kind of its values.
TFieldType InferType(const std::vector<TRow>& rows, size_t column) {
    bool integer = false, number = false, boolean = false, text = false, bytes = false;
    for (const TRow& row : rows) {
        const TValue& v = row[column];
        integer |= v.Kind() == TValue::vkInteger;
        number |= v.Kind() == TValue::vkFloat;
        boolean |= v.Kind() == TValue::vkBoolean;
        text |= v.Kind() == TValue::vkString;
        bytes |= v.Kind() == TValue::vkBytes;
    }
    const int kinds = int(integer || number) + int(boolean) + int(text) + int(bytes);
    if (kinds != 1)
        return ftString; // nothing but nulls, or a mixture (written as text)
    if (number)
        return ftFloat;
    if (integer)
        return ftInteger;
    if (boolean)
        return ftBoolean;
    return bytes ? ftBlob : ftString;
}

// Settles a column's type on the values it holds: integers too large for the
// declared type widen it, and values of a kind the type cannot hold turn the
// column into text.
void FitColumn(TSqlResultColumn& column, int declaredSize, std::vector<TRow>& rows, size_t i) {
    TFieldType type = column.DeclaredType == ftUnknown ? InferType(rows, i) : column.DeclaredType;
    auto allFit = [&](TFieldType t) {
        return std::all_of(rows.begin(), rows.end(), [&](const TRow& row) { return Fits(t, row[i]); });
    };
    if (!allFit(type)) {
        if ((IsNumericType(type) || IsDateTimeType(type)) && allFit(ftFloat))
            type = allFit(ftInteger) ? ftInteger : ftFloat;
        else
            type = ftString;
    }
    if (type == ftString && !allFit(ftString)) {
        for (TRow& row : rows) {
            TValue& v = row[i];
            if (v.Kind() == TValue::vkBytes)
                v = TValue(std::string(v.Bytes().begin(), v.Bytes().end()));
            else if (!v.IsNull() && v.Kind() != TValue::vkString)
                v = TValue(ExprValueToText(v, column.DeclaredType));
        }
    }
    int size = 0;
    if (IsStringType(type) || type == ftBytes) {
        size = std::max(declaredSize, 1);
        for (const TRow& row : rows) {
            const TValue& v = row[i];
            if (v.Kind() == TValue::vkString)
                size = std::max(size, static_cast<int>(std::min<size_t>(v.String().size(), INT32_MAX)));
            else if (v.Kind() == TValue::vkBytes)
                size = std::max(size, static_cast<int>(std::min<size_t>(v.Bytes().size(), INT32_MAX)));
        }
    }
    column.DataType = type;
    column.Size = size;
}

} // namespace

int CompareSqlValues(const TValue& a, const TValue& b, TSortOrder order) {
    auto rank = [](const TValue& v) {
        switch (v.Kind()) {
        case TValue::vkNull:
            return 0;
        case TValue::vkBoolean:
            return 1;
        case TValue::vkInteger:
        case TValue::vkFloat:
            return 2;
        case TValue::vkString:
            return 3;
        case TValue::vkBytes:
            return 4;
        }
        return 5;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        return int(a.Boolean()) - int(b.Boolean());
    case 2: {
        if (a.Kind() == TValue::vkInteger && b.Kind() == TValue::vkInteger)
            return a.Integer() < b.Integer() ? -1 : (a.Integer() > b.Integer() ? 1 : 0);
        const double x = NumberOf(a), y = NumberOf(b);
        if (std::isnan(x) || std::isnan(y)) // not-a-number sorts below the numbers
            return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 3: {
        int c = SortFunctionFor(order)(a.String(), b.String(), false, false);
        if (c == 0)
            c = a.String().compare(b.String());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: {
        const TBytes& x = a.Bytes();
        const TBytes& y = b.Bytes();
        if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()))
            return -1;
        return x == y ? 0 : 1;
    }
    }
}

TSqlRows RunSelect(const TUdbSelectParser& select, TDataSet& table, const TSqlParamLookup& params,
                   TSortOrder order) {
    const int fieldCount = table.FieldCount();
    const size_t width = select.Columns.size();
    TRowAccess access(fieldCount, params);
    std::vector<TRow> rows; // the columns, then the ORDER BY keys that are no column

    auto makeRow = [&](bool live) {
        TRow row;
        row.reserve(width + select.OrderBy.size());
        for (const TSelectColumn& column : select.Columns) {
            if (column.FieldNo >= 0 && live)
                row.push_back(table.Fields(column.FieldNo).AsVariant()); // blobs included
            else if (column.FieldNo >= 0)
                row.push_back(access.FieldValue(column.FieldNo));
            else
                row.push_back(TExprEvaluator(*column.Expr).Evaluate(access));
        }
        for (const TSelectOrder& key : select.OrderBy)
            if (key.Expr)
                row.push_back(TExprEvaluator(*key.Expr).Evaluate(access));
        return row;
    };
    auto passes = [&]() { return !select.Where || TExprEvaluator(*select.Where).Passes(access); };

    access.ReadTable(&table);
    if (!select.Grouped) {
        for (table.First(); !table.Eof(); table.Next())
            if (passes())
                rows.push_back(makeRow(true));
    } else {
        // Groups by their GROUP BY values (nulls form one group), in the order of those values.
        const size_t keyWidth = select.GroupBy.size();
        std::map<TRow, size_t, TRowLess> index(TRowLess{order, keyWidth});
        std::vector<TGroup> groups;
        TRow key(keyWidth);
        for (table.First(); !table.Eof(); table.Next()) {
            if (!passes())
                continue;
            for (size_t k = 0; k < keyWidth; ++k)
                key[k] = access.FieldValue(select.GroupBy[k]);
            auto [it, added] = index.try_emplace(key, groups.size());
            if (added) {
                TGroup group;
                group.Fields.resize(static_cast<size_t>(fieldCount));
                for (int f = 0; f < fieldCount; ++f)
                    group.Fields[static_cast<size_t>(f)] = access.FieldValue(f);
                group.States.resize(select.Aggregates.size());
                groups.push_back(std::move(group));
            }
            TGroup& group = groups[it->second];
            for (size_t a = 0; a < select.Aggregates.size(); ++a) {
                const TSelectAggregate& aggregate = select.Aggregates[a];
                const TValue value =
                    aggregate.Star ? TValue::Null() : TExprEvaluator(*aggregate.Arg).Evaluate(access);
                Accumulate(aggregate, group.States[a], value, order);
            }
        }
        std::vector<size_t> sequence;
        for (const auto& entry : index)
            sequence.push_back(entry.second);
        if (keyWidth == 0 && groups.empty()) {
            // Without GROUP BY the whole table is one group, even when empty.
            TGroup group;
            group.Fields.assign(static_cast<size_t>(fieldCount), TValue::Null());
            group.States.resize(select.Aggregates.size());
            groups.push_back(std::move(group));
            sequence.push_back(0);
        }
        TRow values(select.Aggregates.size());
        for (size_t g : sequence) {
            for (size_t a = 0; a < select.Aggregates.size(); ++a)
                values[a] = AggregateResult(select.Aggregates[a], groups[g].States[a]);
            access.ReadGroup(&groups[g].Fields, &values);
            if (select.Having && !TExprEvaluator(*select.Having).Passes(access))
                continue;
            rows.push_back(makeRow(false));
        }
    }

    if (select.Distinct) {
        std::set<TRow, TRowLess> seen(TRowLess{order, width});
        std::vector<TRow> kept;
        for (TRow& row : rows)
            if (seen.insert(row).second)
                kept.push_back(std::move(row));
        rows = std::move(kept);
    }

    if (!select.OrderBy.empty()) {
        std::vector<std::pair<size_t, bool>> keys;
        size_t extra = width;
        for (const TSelectOrder& key : select.OrderBy)
            keys.emplace_back(key.Expr ? extra++ : static_cast<size_t>(key.Column), key.Descending);
        std::stable_sort(rows.begin(), rows.end(), [&](const TRow& a, const TRow& b) {
            for (const auto& [k, descending] : keys)
                if (int c = CompareSqlValues(a[k], b[k], order))
                    return descending ? c > 0 : c < 0;
            return false;
        });
    }
    for (TRow& row : rows)
        row.resize(width);

    TSqlRows result;
    result.Rows = std::move(rows);
    result.Order = order;
    for (size_t i = 0; i < width; ++i) {
        TSqlResultColumn column;
        column.Name = select.Columns[i].Name;
        column.DeclaredType = select.Columns[i].DataType;
        FitColumn(column, select.Columns[i].Size, result.Rows, i);
        result.Columns.push_back(std::move(column));
    }
    return result;
}

} // namespace udb
