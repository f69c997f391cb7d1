#include "udbCursorFilter.h"

#include "udbTableCursor.h"

#include <cstring>

namespace udb {

namespace {

template <typename T> T Unpack(const TFieldData& data) {
    T value{};
    std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
    return value;
}

// A value from the framework's native data of a field type.
TValue NativeToValue(TFieldType type, const TFieldData& data) {
    switch (type) {
    case ftString:
        return TValue(std::string(data.begin(), data.end()));
    case ftWideString: {
        std::u16string text(data.size() / 2, u'\0');
        std::memcpy(text.data(), data.data(), text.size() * 2);
        return TValue(WideToAnsi(text));
    }
    case ftSmallint:
        return TValue(Unpack<int16_t>(data));
    case ftWord:
        return TValue(Unpack<uint16_t>(data));
    case ftInteger:
    case ftAutoInc:
        return TValue(Unpack<int32_t>(data));
    case ftBoolean:
        return TValue(Unpack<uint8_t>(data) != 0);
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TValue(Unpack<double>(data));
    default:
        // Blobs and byte arrays take part only in IS NULL tests.
        return TValue(TBytes(data.begin(), data.end()));
    }
}

class TCursorResolver : public TExprFieldResolver {
public:
    explicit TCursorResolver(const TTableCursor& cursor) : FCursor(cursor) {}

    std::optional<TExprFieldInfo> FindField(std::string_view table, std::string_view name) const override {
        if (!table.empty() && !SameName(std::string(table), FCursor.TableName()))
            return std::nullopt;
        const auto& fields = FCursor.Fields();
        for (size_t i = 0; i < fields.size(); ++i)
            if (!fields[i].Hidden && SameName(fields[i].Name, std::string(name)))
                return TExprFieldInfo{static_cast<int>(i), fields[i].DataType, fields[i].Size};
        return std::nullopt;
    }

private:
    const TTableCursor& FCursor;
};

class TCursorRecord : public TExprRecordAccess {
public:
    TCursorRecord(const TTableCursor& cursor, const std::vector<uint8_t>& record)
        : FCursor(cursor), FRecord(record) {}

    TValue FieldValue(int fieldNo) const override {
        TFieldData data;
        if (!FCursor.GetField(FRecord, fieldNo, data))
            return TValue();
        return NativeToValue(FCursor.Fields()[static_cast<size_t>(fieldNo)].DataType, data);
    }

private:
    const TTableCursor& FCursor;
    const std::vector<uint8_t>& FRecord;
};

} // namespace

TCursorFilter::TCursorFilter(const TTableCursor& cursor, const std::string& text, TFilterOptions options,
                             TSortOrder order) {
    TExprOptions exprOptions;
    exprOptions.CaseInsensitive = (options & foCaseInsensitive) != 0;
    exprOptions.PartialCompare = (options & foNoPartialCompare) == 0;
    exprOptions.SortOrder = order;
    FEvaluator.AssignExpr(text, TCursorResolver(cursor), exprOptions);
}

bool TCursorFilter::Passes(const TTableCursor& cursor, const std::vector<uint8_t>& record) const {
    return FEvaluator.Passes(TCursorRecord(cursor, record));
}

} // namespace udb
