// The typed field classes and the factory that makes the field of a definition.
#pragma once

#include "DbDefs.h"
#include "DbField.h"

#include <memory>

namespace udb {

// 8-bit text (Windows-1252 bytes, kept as they are). A value longer than Size is refused.
class TStringField : public TField {
public:
    explicit TStringField(std::string fieldName, int size = 20)
        : TField(std::move(fieldName), ftString, size) {}
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TValue AsVariant() const override;
};

// UTF-16 text of at most Size characters. AsString and SetAsString speak UTF-8;
// malformed text is refused.
class TWideStringField : public TField {
public:
    explicit TWideStringField(std::string fieldName, int size = 20)
        : TField(std::move(fieldName), ftWideString, size) {}
    std::u16string AsWideString() const;
    void SetAsWideString(const std::u16string& value);
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;
};

// Whole numbers; the subclasses narrow the range to that of their stored size.
class TIntegerField : public TField {
public:
    explicit TIntegerField(std::string fieldName) : TIntegerField(std::move(fieldName), ftInteger) {}
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override;
    double AsFloat() const override;
    // Rounds to the nearest whole number (halves to even).
    void SetAsFloat(double value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;
    int64_t MinValue() const;
    int64_t MaxValue() const;

protected:
    TIntegerField(std::string fieldName, TFieldType dataType) : TField(std::move(fieldName), dataType) {}

private:
    void SetInt64(int64_t value);
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(std::string fieldName) : TIntegerField(std::move(fieldName), ftSmallint) {}
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(std::string fieldName) : TIntegerField(std::move(fieldName), ftWord) {}
};

// Filled by the storage on insert when left null, so it is never required.
class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(std::string fieldName) : TIntegerField(std::move(fieldName), ftAutoInc) {}
};

class TFloatField : public TField {
public:
    explicit TFloatField(std::string fieldName) : TFloatField(std::move(fieldName), ftFloat) {}
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    // Rounds to the nearest whole number (halves to even); out of range is refused.
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;

protected:
    TFloatField(std::string fieldName, TFieldType dataType) : TField(std::move(fieldName), dataType) {}
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(std::string fieldName) : TFloatField(std::move(fieldName), ftCurrency) {}
};

// Text "True" / "False".
class TBooleanField : public TField {
public:
    explicit TBooleanField(std::string fieldName) : TField(std::move(fieldName), ftBoolean) {}
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;
};

// Date-time values (days since 30 December 1899); AsVariant gives the double.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(std::string fieldName) : TDateTimeField(std::move(fieldName), ftDateTime) {}
    double AsDateTime() const override;
    void SetAsDateTime(double value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;

protected:
    TDateTimeField(std::string fieldName, TFieldType dataType) : TField(std::move(fieldName), dataType) {}
};

// Keeps the whole days only.
class TDateField : public TDateTimeField {
public:
    explicit TDateField(std::string fieldName) : TDateTimeField(std::move(fieldName), ftDate) {}
};

// Keeps the time of day only.
class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(std::string fieldName) : TDateTimeField(std::move(fieldName), ftTime) {}
};

// A fixed number of bytes.
class TBytesField : public TField {
public:
    TBytesField(std::string fieldName, int size) : TField(std::move(fieldName), ftBytes, size) {}
    TBytes AsBytes() const override;
    void SetAsBytes(const TBytes& value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;
};

// Values of any length kept outside the record; AsString gives the bytes as they are.
class TBlobField : public TField {
public:
    explicit TBlobField(std::string fieldName) : TBlobField(std::move(fieldName), ftBlob) {}
    bool IsBlob() const override { return true; }
    TBytes AsBytes() const override;
    void SetAsBytes(const TBytes& value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    TValue AsVariant() const override;
    int BlobSize() const;

protected:
    TBlobField(std::string fieldName, TFieldType dataType) : TField(std::move(fieldName), dataType) {}
};

// 8-bit text of any length; AsVariant gives text.
class TMemoField : public TBlobField {
public:
    explicit TMemoField(std::string fieldName, TFieldType dataType = ftMemo)
        : TBlobField(std::move(fieldName), dataType) {}
    TValue AsVariant() const override;
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(std::string fieldName) : TBlobField(std::move(fieldName), ftGraphic) {}
};

// The field object for a definition ("Field '%s' is of an unsupported type" for
// a type without a field class).
std::unique_ptr<TField> CreateField(const TFieldDef& def);

} // namespace udb
