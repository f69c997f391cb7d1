// TValue: a field value independent of the field's type (null, integer,
// floating point, boolean, 8-bit text or bytes), as read by TField::AsVariant.
#pragma once

#include "DbTypes.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <variant>

namespace udb {

class TValue {
public:
    enum TKind { vkNull, vkInteger, vkFloat, vkBoolean, vkString, vkBytes };

    TValue() = default;
    template <std::integral T>
    requires(!std::same_as<T, bool>) TValue(T v) : FData(static_cast<int64_t>(v)) {}
    TValue(double v) : FData(v) {}
    TValue(bool v) : FData(v) {}
    TValue(const char* v) : FData(std::string(v)) {}
    TValue(std::string v) : FData(std::move(v)) {}
    TValue(TBytes v) : FData(std::move(v)) {}

    static TValue Null() { return {}; }

    TKind Kind() const { return static_cast<TKind>(FData.index()); }
    bool IsNull() const { return Kind() == vkNull; }

    // The held value; asking for another kind than the one held is an EDatabaseError.
    int64_t Integer() const;
    double Float() const;
    bool Boolean() const;
    const std::string& String() const;
    const TBytes& Bytes() const;

    // Text for messages and test output.
    std::string ToString() const;

    bool operator==(const TValue&) const = default;

private:
    std::variant<std::monostate, int64_t, double, bool, std::string, TBytes> FData;
};

} // namespace udb
