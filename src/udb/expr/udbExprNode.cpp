/*
 * Sorts field types into the classes that the parser's type checks use. ftUnknown is the type of
 * NULL, parameters and other untyped operands, and it counts as comparable, so such operands pass
 * the comparability check.
 */
#include "udbExprNode.h"

namespace udb {

bool IsIntegerType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc;
}

bool IsNumericType(TFieldType t) {
    return IsIntegerType(t) || t == ftFloat || t == ftCurrency;
}

bool IsDateTimeType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime;
}

bool IsStringType(TFieldType t) {
    return t == ftString || t == ftWideString;
}

bool IsComparableType(TFieldType t) {
    return t == ftUnknown || IsNumericType(t) || IsDateTimeType(t) || IsStringType(t) || t == ftBoolean;
}

} // namespace udb
