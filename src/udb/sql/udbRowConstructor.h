// TUdbRowConstructor: puts evaluated values into a record's fields the way
// INSERT and UPDATE assign them: nulls clear, text becomes dates, times and
// numbers as the field needs, and a value type the field cannot take is
// refused before any row is touched.
#pragma once

#include "DbTypes.h"
#include "DbValue.h"
#include "udbFormatSettings.h"

#include <string>

namespace udb {

class TField;

class TUdbRowConstructor {
public:
    // Whether an expression of type `from` may be assigned to a field of type
    // `to` (ftUnknown, the type of NULL and parameters, goes anywhere).
    static bool CanAssign(TFieldType from, TFieldType to);
    // "Cannot convert type Boolean -> Date".
    static std::string CannotConvertMessage(TFieldType from, TFieldType to);

    // Assigns a value to a field of the dataset's edited record.
    static void Assign(TField& field, const TValue& value, const TFormatSettings& format);
};

} // namespace udb
