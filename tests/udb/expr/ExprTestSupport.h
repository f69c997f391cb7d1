// A table of named fields and one record of values, standing in for a
// dataset in the expression tests.
#pragma once

#include "udbExprEvaluator.h"
#include "udbExprParser.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace udb::test {

struct TTestField {
    std::string Name;
    TFieldType Type;
    int Size = 0;
};

class TTestResolver : public TExprFieldResolver {
public:
    explicit TTestResolver(std::vector<TTestField> fields, std::string table = "Flights")
        : FFields(std::move(fields)), FTable(std::move(table)) {}

    // An empty table qualifier matches any table name; a non-empty one must match FTable. The
    // first field whose name matches wins, and its position in FFields becomes the field number
    // that TTestRecord::FieldValue later indexes with.
    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override {
        if (!table.empty() && !SameName(std::string(table), FTable))
            return std::nullopt;
        for (size_t i = 0; i < FFields.size(); ++i)
            if (SameName(FFields[i].Name, std::string(name)))
                return TExprFieldInfo{static_cast<int>(i), FFields[i].Type, FFields[i].Size};
        return std::nullopt;
    }

    const std::vector<TTestField>& Fields() const { return FFields; }

private:
    std::vector<TTestField> FFields;
    std::string FTable;
};

class TTestRecord : public TExprRecordAccess {
public:
    explicit TTestRecord(std::vector<TValue> values = {}) : Values(std::move(values)) {}
    TValue FieldValue(int fieldNo) const override {
        // A field number past the end gives a default TValue. A negative number, cast to size_t,
        // becomes very large and lands in the same branch.
        return static_cast<size_t>(fieldNo) < Values.size() ? Values[static_cast<size_t>(fieldNo)] : TValue();
    }
    std::vector<TValue> Values;
};

} // namespace udb::test

namespace udb {
// Readable values in test failures.
inline void PrintTo(const TValue& value, std::ostream* os) {
    *os << (value.IsNull() ? std::string("NULL") : value.ToString());
    // The suffix tells a string apart from a number that prints the same way, such as '5' and 5.
    if (value.Kind() == TValue::vkString)
        *os << " (string)";
}
} // namespace udb
