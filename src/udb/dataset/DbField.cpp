/*
 * Supplies the behaviour every field shares. Values travel as native bytes between the field and
 * its dataset's ReadFieldData and WriteFieldData. Renaming, resizing or changing the kind first
 * calls the dataset's CheckInactive. Each typed accessor throws an access error until a subclass
 * overrides it. SetAsVariant maps a TValue onto those accessors, so a subclass gains variant
 * writes by overriding only its typed setters.
 */
#include "DbField.h"

#include "DbDataSet.h"
#include "DbErrors.h"

#include <cmath>
#include <limits>

namespace udb {

TField::TField(std::string fieldName, TFieldType dataType, int size)
    : FFieldName(std::move(fieldName)), FDataType(dataType), FSize(size) {}

TField::~TField() = default;

void TField::SetFieldName(std::string name) {
    // A field not yet attached to a dataset skips the check and can be changed freely.
    if (FDataSet)
        FDataSet->CheckInactive();
    FFieldName = std::move(name);
}

void TField::SetSize(int size) {
    if (FDataSet)
        FDataSet->CheckInactive();
    FSize = size;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (FDataSet)
        FDataSet->CheckInactive();
    FFieldKind = kind;
}

bool TField::GetData(TFieldData& data) const {
    if (!FDataSet)
        DatabaseError(dbmsg::DataSetClosed);
    // Cleared first, so a null result never leaves the caller's old bytes in data.
    data.clear();
    return FDataSet->ReadFieldData(*this, data);
}

void TField::SetData(const TFieldData* data) {
    if (!FDataSet)
        DatabaseError(dbmsg::DataSetClosed);
    FDataSet->WriteFieldData(*this, data);
}

bool TField::IsNull() const {
    TFieldData data;
    // The data is read only for its null flag.
    return !GetData(data);
}

void TField::Clear() {
    SetData(nullptr);
}

void TField::AccessError(const char* typeName) const {
    // Names the field and the requested type, e.g. Cannot access field 'Qty' as type Float.
    DatabaseErrorFmt(dbmsg::FieldAccessError, {FFieldName, typeName});
}

void TField::ConvertError(const char* pattern, const std::string& text) const {
    DatabaseErrorFmt(pattern, {text});
}

int32_t TField::AsInteger() const {
    AccessError("Integer");
}
void TField::SetAsInteger(int32_t) {
    AccessError("Integer");
}
double TField::AsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloat(double) {
    AccessError("Float");
}
bool TField::AsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}
double TField::AsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTime(double) {
    AccessError("DateTime");
}
std::string TField::AsString() const {
    AccessError("String");
}
void TField::SetAsString(const std::string&) {
    AccessError("String");
}
TBytes TField::AsBytes() const {
    AccessError("Bytes");
}
void TField::SetAsBytes(const TBytes&) {
    AccessError("Bytes");
}

void TField::SetAsVariant(const TValue& value) {
    switch (value.Kind()) {
    case TValue::vkNull:
        Clear();
        break;
    case TValue::vkInteger: {
        const int64_t v = value.Integer();
        // A value outside int32 goes through SetAsFloat instead; 3000000000 then meets that
        // setter's own rules, and an integer field refuses it as out of range.
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            SetAsInteger(static_cast<int32_t>(v));
        else
            SetAsFloat(static_cast<double>(v));
        break;
    }
    case TValue::vkFloat:
        SetAsFloat(value.Float());
        break;
    case TValue::vkBoolean:
        SetAsBoolean(value.Boolean());
        break;
    case TValue::vkString:
        SetAsString(value.String());
        break;
    case TValue::vkBytes:
        SetAsBytes(value.Bytes());
        break;
    }
}

} // namespace udb
