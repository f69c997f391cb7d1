#include "udbNativeValue.h"

#include "udbCollation.h"
#include "udbTableCursor.h"

#include <cstring>
#include <limits>

namespace udb {

namespace {

template <typename T> T Unpack(const TFieldData& data) {
    T value{};
    std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
    return value;
}

template <typename T> void Pack(T value, TFieldData& data) {
    data.resize(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
}

template <typename T> TNativeFit PackInteger(int64_t v, TFieldData& data) {
    if (v < std::numeric_limits<T>::min())
        return TNativeFit::nfBelowAll;
    if (v > std::numeric_limits<T>::max())
        return TNativeFit::nfAboveAll;
    Pack(static_cast<T>(v), data);
    return TNativeFit::nfFits;
}

} // namespace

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

TNativeFit ValueToNative(TFieldType type, int size, const TValue& value, TFieldData& data) {
    switch (type) {
    case ftString:
        if (value.Kind() != TValue::vkString ||
            (size > 0 && value.String().size() > static_cast<size_t>(size)))
            return TNativeFit::nfInvalid;
        data.assign(value.String().begin(), value.String().end());
        return TNativeFit::nfFits;
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
        if (value.Kind() != TValue::vkInteger)
            return TNativeFit::nfInvalid;
        if (type == ftSmallint)
            return PackInteger<int16_t>(value.Integer(), data);
        if (type == ftWord)
            return PackInteger<uint16_t>(value.Integer(), data);
        return PackInteger<int32_t>(value.Integer(), data);
    case ftBoolean:
        if (value.Kind() != TValue::vkBoolean)
            return TNativeFit::nfInvalid;
        Pack<uint8_t>(value.Boolean() ? 1 : 0, data);
        return TNativeFit::nfFits;
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (value.Kind() == TValue::vkInteger)
            Pack(static_cast<double>(value.Integer()), data);
        else if (value.Kind() == TValue::vkFloat)
            Pack(value.Float(), data);
        else
            return TNativeFit::nfInvalid;
        return TNativeFit::nfFits;
    default:
        return TNativeFit::nfInvalid;
    }
}

std::optional<TExprFieldInfo> TCursorFieldResolver::FindField(std::string_view table,
                                                              std::string_view name) const {
    if (!table.empty() && !SameName(std::string(table), FCursor.TableName()))
        return std::nullopt;
    const auto& fields = FCursor.Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].Hidden && SameName(fields[i].Name, std::string(name)))
            return TExprFieldInfo{static_cast<int>(i), fields[i].DataType, fields[i].Size};
    return std::nullopt;
}

TValue TCursorRecordAccess::FieldValue(int fieldNo) const {
    TFieldData data;
    if (!FCursor.GetField(FRecord, fieldNo, data))
        return TValue();
    return NativeToValue(FCursor.Fields()[static_cast<size_t>(fieldNo)].DataType, data);
}

} // namespace udb
