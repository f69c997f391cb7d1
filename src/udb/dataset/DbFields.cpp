/*
 * Implements the typed fields as conversions over the native bytes the base class exchanges with
 * the dataset. Each class packs its value into the layout the base header lists. It reads the
 * value back as zero when the field is null or the data too short. It turns text and other types
 * into its own through the DbConvert helpers. Text it cannot parse, and numbers outside its range,
 * throw EDatabaseError. Blank text clears numeric, boolean and date fields to null rather than
 * storing zero. CreateField picks the class for a definition's type and passes the size on to the
 * text and byte classes.
 */
#include "DbFields.h"

#include "DbConvert.h"
#include "DbErrors.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace udb {

namespace {

// Copies the value's bytes in machine order into a buffer of exactly sizeof(T); Pack<int16_t>(5)
// gives two bytes.
template <class T> TFieldData Pack(T value) {
    TFieldData data(sizeof(T));
    std::memcpy(data.data(), &value, sizeof(T));
    return data;
}

template <class T> T Unpack(const TFieldData& data) {
    T value{};
    // Data shorter than T leaves the zero-initialised value, so a short buffer reads as 0.
    if (data.size() >= sizeof(T))
        std::memcpy(&value, data.data(), sizeof(T));
    return value;
}

std::string ToText(const TFieldData& data) {
    return std::string(data.begin(), data.end());
}
TFieldData FromText(const std::string& text) {
    return TFieldData(text.begin(), text.end());
}

bool IsBlank(const std::string& text) {
    // True for empty text and for text of only spaces and tabs; other whitespace such as a newline
    // counts as content.
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Halves to even, as whole-number conversions of a floating value do throughout.
double RoundToWhole(double value) {
    // std::nearbyint follows the current rounding mode, which is to nearest by default: 2.5 gives
    // 2, 3.5 gives 4, -2.5 gives -2.
    return std::nearbyint(value);
}

} // namespace

// ---- TStringField ------------------------------------------------------------

std::string TStringField::AsString() const {
    TFieldData data;
    // Null reads as empty text; the stored bytes become the string unchanged.
    return GetData(data) ? ToText(data) : std::string();
}

void TStringField::SetAsString(const std::string& value) {
    // Size counts bytes and 0 lifts the limit; with Size 20 a 21-byte value throws before anything
    // is written.
    if (Size() > 0 && value.size() > static_cast<size_t>(Size()))
        DatabaseError(dbmsg::FieldDataLength);
    TFieldData data = FromText(value);
    SetData(&data);
}

int32_t TStringField::AsInteger() const {
    const std::string text = AsString();
    // Blank text converts to 0 without parsing, so a null or empty string reads as 0.
    if (IsBlank(text))
        return 0;
    auto v = TextToInteger(text);
    // A number that parses but lies outside int32 is refused with the same message as unparsable
    // text, e.g. '3000000000'.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        ConvertError(dbmsg::InvalidInteger, text);
    return static_cast<int32_t>(*v);
}

void TStringField::SetAsInteger(int32_t value) {
    // The other setters go through SetAsString, so the length limit applies to them too:
    // -2147483648 needs 11 bytes and fails on a field of Size 10.
    SetAsString(std::to_string(value));
}

double TStringField::AsFloat() const {
    const std::string text = AsString();
    if (IsBlank(text))
        return 0;
    auto v = TextToFloat(text);
    if (!v)
        ConvertError(dbmsg::InvalidFloat, text);
    return *v;
}

void TStringField::SetAsFloat(double value) {
    SetAsString(FloatToText(value));
}

bool TStringField::AsBoolean() const {
    const std::string text = AsString();
    if (IsBlank(text))
        return false;
    auto v = TextToBoolean(text);
    if (!v)
        ConvertError(dbmsg::InvalidBoolean, text);
    return *v;
}

void TStringField::SetAsBoolean(bool value) {
    SetAsString(value ? "True" : "False");
}

TValue TStringField::AsVariant() const {
    TFieldData data;
    // Unlike AsString, this keeps null apart from empty text.
    return GetData(data) ? TValue(ToText(data)) : TValue();
}

// ---- TWideStringField ----------------------------------------------------------

std::u16string TWideStringField::AsWideString() const {
    TFieldData data;
    if (!GetData(data))
        return {};
    // Two bytes per UTF-16 code unit in machine order; an odd trailing byte is dropped by the
    // integer division.
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    return text;
}

void TWideStringField::SetAsWideString(const std::u16string& value) {
    // Size counts UTF-16 code units, not bytes, so a character needing a surrogate pair uses two.
    if (Size() > 0 && value.size() > static_cast<size_t>(Size()))
        DatabaseError(dbmsg::FieldDataLength);
    TFieldData data(value.size() * 2);
    std::memcpy(data.data(), value.data(), data.size());
    SetData(&data);
}

std::string TWideStringField::AsString() const {
    // Null arrives as empty UTF-16 and gives empty text; stored data that does not convert throws
    // instead of returning part of it.
    auto text = Utf16ToUtf8(AsWideString());
    if (!text)
        DatabaseError(dbmsg::InvalidText);
    return *text;
}

void TWideStringField::SetAsString(const std::string& value) {
    // Malformed UTF-8 is refused before the length check in SetAsWideString runs.
    auto text = Utf8ToUtf16(value);
    if (!text)
        DatabaseError(dbmsg::InvalidText);
    SetAsWideString(*text);
}

TValue TWideStringField::AsVariant() const {
    // Null is tested first because AsString alone gives empty text for null.
    return IsNull() ? TValue() : TValue(AsString());
}

// ---- TIntegerField ------------------------------------------------------------

int64_t TIntegerField::MinValue() const {
    // ftSmallint gives -32768 to 32767 and ftWord 0 to 65535; ftInteger, ftAutoInc and any other
    // type use the int32 range.
    switch (DataType()) {
    case ftSmallint:
        return std::numeric_limits<int16_t>::min();
    case ftWord:
        return 0;
    default:
        return std::numeric_limits<int32_t>::min();
    }
}

int64_t TIntegerField::MaxValue() const {
    switch (DataType()) {
    case ftSmallint:
        return std::numeric_limits<int16_t>::max();
    case ftWord:
        return std::numeric_limits<uint16_t>::max();
    default:
        return std::numeric_limits<int32_t>::max();
    }
}

int32_t TIntegerField::AsInteger() const {
    TFieldData data;
    if (!GetData(data))
        return 0;
    // The stored width follows the data type; a ftWord value up to 65535 fits the int32 result
    // after widening.
    switch (DataType()) {
    case ftSmallint:
        return Unpack<int16_t>(data);
    case ftWord:
        return Unpack<uint16_t>(data);
    default:
        return Unpack<int32_t>(data);
    }
}

void TIntegerField::SetInt64(int64_t value) {
    // Checked in 64 bits before narrowing, so 70000 on a Smallint field throws '70000 is not a
    // valid value for field ... The allowed range is -32768 to 32767' instead of wrapping.
    if (value < MinValue() || value > MaxValue())
        DatabaseErrorFmt(dbmsg::FieldRange, {std::to_string(value), FieldName(), std::to_string(MinValue()),
                                             std::to_string(MaxValue())});
    TFieldData data;
    switch (DataType()) {
    case ftSmallint:
        data = Pack(static_cast<int16_t>(value));
        break;
    case ftWord:
        data = Pack(static_cast<uint16_t>(value));
        break;
    default:
        data = Pack(static_cast<int32_t>(value));
        break;
    }
    SetData(&data);
}

void TIntegerField::SetAsInteger(int32_t value) {
    SetInt64(value);
}

double TIntegerField::AsFloat() const {
    return AsInteger();
}

void TIntegerField::SetAsFloat(double value) {
    // Rounding happens before the range test: on a Smallint field 32767.4 rounds to 32767 and is
    // accepted, while 32767.6 rounds to 32768 and is refused.
    const double whole = RoundToWhole(value);
    // The finite test refuses NaN and infinities, so the cast to int64 below only sees whole
    // numbers within the field's range.
    if (!std::isfinite(whole) || whole < static_cast<double>(MinValue()) ||
        whole > static_cast<double>(MaxValue()))
        DatabaseErrorFmt(dbmsg::FieldRange, {FloatToText(value), FieldName(), std::to_string(MinValue()),
                                             std::to_string(MaxValue())});
    SetInt64(static_cast<int64_t>(whole));
}

std::string TIntegerField::AsString() const {
    return IsNull() ? std::string() : std::to_string(AsInteger());
}

void TIntegerField::SetAsString(const std::string& value) {
    // Blank text makes the field null rather than 0.
    if (IsBlank(value)) {
        Clear();
        return;
    }
    // A parsed value wider than the field still reaches SetInt64's range check.
    auto v = TextToInteger(value);
    if (!v)
        ConvertError(dbmsg::InvalidInteger, value);
    SetInt64(*v);
}

TValue TIntegerField::AsVariant() const {
    return IsNull() ? TValue() : TValue(AsInteger());
}

// ---- TFloatField ----------------------------------------------------------------

double TFloatField::AsFloat() const {
    TFieldData data;
    return GetData(data) ? Unpack<double>(data) : 0.0;
}

void TFloatField::SetAsFloat(double value) {
    TFieldData data = Pack(value);
    SetData(&data);
}

int32_t TFloatField::AsInteger() const {
    const double whole = RoundToWhole(AsFloat());
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too; 2147483647.6 rounds past the int32 maximum and is refused.
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
        ConvertError(dbmsg::InvalidInteger, FloatToText(AsFloat()));
    return static_cast<int32_t>(whole);
}

void TFloatField::SetAsInteger(int32_t value) {
    SetAsFloat(value);
}

std::string TFloatField::AsString() const {
    return IsNull() ? std::string() : FloatToText(AsFloat());
}

void TFloatField::SetAsString(const std::string& value) {
    if (IsBlank(value)) {
        // Blank text clears to null, as in the integer field.
        Clear();
        return;
    }
    auto v = TextToFloat(value);
    if (!v)
        ConvertError(dbmsg::InvalidFloat, value);
    SetAsFloat(*v);
}

TValue TFloatField::AsVariant() const {
    return IsNull() ? TValue() : TValue(AsFloat());
}

// ---- TBooleanField ----------------------------------------------------------------

bool TBooleanField::AsBoolean() const {
    TFieldData data;
    // Any non-zero first byte reads as true; null reads as false.
    return GetData(data) && Unpack<uint8_t>(data) != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    TFieldData data = Pack<uint8_t>(value ? 1 : 0);
    SetData(&data);
}

std::string TBooleanField::AsString() const {
    if (IsNull())
        return {};
    // Null is tested first so it gives empty text instead of 'False'.
    return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& value) {
    if (IsBlank(value)) {
        Clear();
        return;
    }
    auto v = TextToBoolean(value);
    if (!v)
        ConvertError(dbmsg::InvalidBoolean, value);
    SetAsBoolean(*v);
}

TValue TBooleanField::AsVariant() const {
    return IsNull() ? TValue() : TValue(AsBoolean());
}

// ---- TDateTimeField ----------------------------------------------------------------

double TDateTimeField::AsDateTime() const {
    TFieldData data;
    return GetData(data) ? Unpack<double>(data) : 0.0;
}

void TDateTimeField::SetAsDateTime(double value) {
    // ftDate drops the fraction toward zero, so 45000.75 keeps 45000 and -2.5 keeps -2. ftTime
    // keeps only the fraction, made non-negative, so 45000.75 keeps 0.75 and -1.25 keeps 0.25.
    // Other types store the value unchanged.
    if (DataType() == ftDate)
        value = std::trunc(value);
    else if (DataType() == ftTime)
        value = std::fabs(value - std::trunc(value));
    TFieldData data = Pack(value);
    SetData(&data);
}

std::string TDateTimeField::AsString() const {
    if (IsNull())
        return {};
    // Chooses the Date, Time or DateTime form of DateTimeToText by data type, so a Date field
    // prints no time.
    const TDateTimeText kind = DataType() == ftDate   ? TDateTimeText::Date
                               : DataType() == ftTime ? TDateTimeText::Time
                                                      : TDateTimeText::DateTime;
    return DateTimeToText(AsDateTime(), kind);
}

void TDateTimeField::SetAsString(const std::string& value) {
    if (IsBlank(value)) {
        Clear();
        return;
    }
    auto v = TextToDateTime(value);
    if (!v)
        ConvertError(dbmsg::InvalidDateTime, value);
    // The parsed value passes through SetAsDateTime, so a Date field drops any time given in the
    // text.
    SetAsDateTime(*v);
}

TValue TDateTimeField::AsVariant() const {
    return IsNull() ? TValue() : TValue(AsDateTime());
}

// ---- TBytesField -------------------------------------------------------------------

TBytes TBytesField::AsBytes() const {
    TFieldData data;
    // Null reads as an empty byte vector; stored bytes are returned as they are.
    return GetData(data) ? data : TBytes();
}

void TBytesField::SetAsBytes(const TBytes& value) {
    // Size is a maximum in bytes; a shorter value is passed on at its own length.
    if (Size() > 0 && value.size() > static_cast<size_t>(Size()))
        DatabaseError(dbmsg::FieldDataLength);
    SetData(&value);
}

std::string TBytesField::AsString() const {
    // Each byte becomes one char, with no encoding or hex form.
    return ToText(AsBytes());
}

void TBytesField::SetAsString(const std::string& value) {
    // Text goes through the same Size limit as SetAsBytes.
    SetAsBytes(FromText(value));
}

TValue TBytesField::AsVariant() const {
    TFieldData data;
    return GetData(data) ? TValue(data) : TValue();
}

// ---- TBlobField ----------------------------------------------------------------------

TBytes TBlobField::AsBytes() const {
    TFieldData data;
    return GetData(data) ? data : TBytes();
}

void TBlobField::SetAsBytes(const TBytes& value) {
    // No length limit applies here, unlike TBytesField.
    SetData(&value);
}

std::string TBlobField::AsString() const {
    return ToText(AsBytes());
}

void TBlobField::SetAsString(const std::string& value) {
    // Text is stored byte for byte with no length check.
    TFieldData data = FromText(value);
    SetData(&data);
}

TValue TBlobField::AsVariant() const {
    TFieldData data;
    return GetData(data) ? TValue(data) : TValue();
}

int TBlobField::BlobSize() const {
    // Reads the whole value to measure it, so the cost grows with the blob; null gives 0.
    return static_cast<int>(AsBytes().size());
}

TValue TMemoField::AsVariant() const {
    TFieldData data;
    // Same bytes as TBlobField, but returned as a text TValue so callers see a string kind.
    return GetData(data) ? TValue(ToText(data)) : TValue();
}

// ---- factory --------------------------------------------------------------------------

std::unique_ptr<TField> CreateField(const TFieldDef& def) {
    std::unique_ptr<TField> field;
    // Only ftString, ftBytes and ftWideString take the definition's Size; the other classes keep
    // the size their constructors give.
    switch (def.DataType) {
    case ftString:
        field = std::make_unique<TStringField>(def.Name, def.Size);
        break;
    case ftSmallint:
        field = std::make_unique<TSmallintField>(def.Name);
        break;
    case ftInteger:
        field = std::make_unique<TIntegerField>(def.Name);
        break;
    case ftWord:
        field = std::make_unique<TWordField>(def.Name);
        break;
    case ftAutoInc:
        field = std::make_unique<TAutoIncField>(def.Name);
        break;
    case ftBoolean:
        field = std::make_unique<TBooleanField>(def.Name);
        break;
    case ftFloat:
        field = std::make_unique<TFloatField>(def.Name);
        break;
    case ftCurrency:
        field = std::make_unique<TCurrencyField>(def.Name);
        break;
    case ftDate:
        field = std::make_unique<TDateField>(def.Name);
        break;
    case ftTime:
        field = std::make_unique<TTimeField>(def.Name);
        break;
    case ftDateTime:
        field = std::make_unique<TDateTimeField>(def.Name);
        break;
    case ftBytes:
        field = std::make_unique<TBytesField>(def.Name, def.Size);
        break;
    case ftBlob:
        field = std::make_unique<TBlobField>(def.Name);
        break;
    case ftMemo:
        field = std::make_unique<TMemoField>(def.Name);
        break;
    case ftFmtMemo:
        field = std::make_unique<TMemoField>(def.Name, ftFmtMemo);
        break;
    case ftGraphic:
        field = std::make_unique<TGraphicField>(def.Name);
        break;
    case ftWideString:
        field = std::make_unique<TWideStringField>(def.Name, def.Size);
        break;
    case ftUnknown:
        DatabaseErrorFmt(dbmsg::FieldTypeNotSupported, {def.Name});
    }
    // Catches any type value the switch does not list, since such a value leaves field empty.
    if (!field)
        DatabaseErrorFmt(dbmsg::FieldTypeNotSupported, {def.Name});
    // Only Required is copied from the definition; ReadOnly and the field kind keep their
    // defaults.
    field->SetRequired(def.Required);
    return field;
}

} // namespace udb
