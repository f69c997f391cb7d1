/*
 * Checks and performs the value-to-field assignments of INSERT and UPDATE. ClassOf sorts field
 * types into broad classes, CanAssign compares the class of the expression with the class of the
 * field, and Assign stores a value, parsing text for date, time and blob fields.
 */
#include "udbRowConstructor.h"

#include "DbField.h"
#include "udbDateTimeConvert.h"
#include "udbExprNode.h"
#include "udbSqlParser.h"

namespace udb {

namespace {

enum class TClass { Unknown, Text, Number, Boolean, DateTime, Blob, Other };

TClass ClassOf(TFieldType t) {
    if (t == ftUnknown)
        return TClass::Unknown;
    if (IsStringType(t))
        return TClass::Text;
    if (IsNumericType(t))
        return TClass::Number;
    if (t == ftBoolean)
        return TClass::Boolean;
    if (IsDateTimeType(t))
        return TClass::DateTime;
    if (IsBlobFieldType(t))
        return TClass::Blob;
    return TClass::Other;
}

} // namespace

// A source of the same class as the field, or of unknown class, is accepted. Otherwise the switch
// decides: Number to Date passes, while Boolean to Date and Date to Boolean fail.
bool TUdbRowConstructor::CanAssign(TFieldType from, TFieldType to) {
    const TClass f = ClassOf(from);
    const TClass t = ClassOf(to);
    if (f == TClass::Unknown || f == t)
        return true;
    switch (f) {
    case TClass::Text:
        return true; // read as the field's type when assigned
    case TClass::Number:
        return t == TClass::Text || t == TClass::DateTime || t == TClass::Blob;
    case TClass::DateTime:
        return t == TClass::Text || t == TClass::Number;
    case TClass::Boolean:
        return t == TClass::Text;
    case TClass::Blob:
        return t == TClass::Text;
    default:
        return false;
    }
}

std::string TUdbRowConstructor::CannotConvertMessage(TFieldType from, TFieldType to) {
    return std::string(sql_msg::CannotConvertType) + FieldTypeName(from) + " -> " + FieldTypeName(to);
}

void TUdbRowConstructor::Assign(TField& field, const TValue& value, const TFormatSettings& format) {
    if (value.IsNull()) {
        field.Clear();
        return;
    }
    const TFieldType type = field.DataType();
    // Text for a date or time field is parsed with the given format settings and stored as a
    // float. Text for a blob is stored as its raw bytes.
    if (IsDateTimeType(type) && value.Kind() == TValue::vkString) {
        field.SetAsFloat(TextToDateTimeValue(value.String(), type, format));
        return;
    }
    if (IsBlobFieldType(type) && value.Kind() == TValue::vkString) {
        const std::string& s = value.String();
        field.SetAsBytes(TBytes(s.begin(), s.end()));
        return;
    }
    field.SetAsVariant(value);
}

} // namespace udb
