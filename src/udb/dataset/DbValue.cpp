#include "DbValue.h"

#include "DbConvert.h"
#include "DbErrors.h"

namespace udb {

[[noreturn]] static void WrongKind() {
    DatabaseError("Invalid value type conversion");
}

int64_t TValue::Integer() const {
    if (Kind() != vkInteger)
        WrongKind();
    return std::get<int64_t>(FData);
}

double TValue::Float() const {
    if (Kind() != vkFloat)
        WrongKind();
    return std::get<double>(FData);
}

bool TValue::Boolean() const {
    if (Kind() != vkBoolean)
        WrongKind();
    return std::get<bool>(FData);
}

const std::string& TValue::String() const {
    if (Kind() != vkString)
        WrongKind();
    return std::get<std::string>(FData);
}

const TBytes& TValue::Bytes() const {
    if (Kind() != vkBytes)
        WrongKind();
    return std::get<TBytes>(FData);
}

std::string TValue::ToString() const {
    switch (Kind()) {
    case vkNull:
        return "Null";
    case vkInteger:
        return std::to_string(Integer());
    case vkFloat:
        return FloatToText(Float());
    case vkBoolean:
        return Boolean() ? "True" : "False";
    case vkString:
        return "'" + String() + "'";
    case vkBytes:
        return "<" + std::to_string(Bytes().size()) + " bytes>";
    }
    return {};
}

} // namespace udb
