// TField: one column of a dataset's current record. A field object reads and
// writes its value through its dataset (the active record buffer) and converts
// between its own type and the As... accessors. A null value reads as 0,
// false, empty text or date 0.
#pragma once

#include "DbTypes.h"
#include "DbValue.h"

#include <cstdint>
#include <functional>
#include <string>

namespace udb {

class TDataSet;

// Native data exchanged with the concrete dataset, per type:
//   ftString        the 8-bit text bytes, at most Size of them, no terminator
//   ftSmallint      int16_t          ftWord      uint16_t
//   ftInteger       int32_t          ftAutoInc   int32_t
//   ftBoolean       one byte, 0 or 1
//   ftFloat, ftCurrency, ftDate, ftTime, ftDateTime   double (date-times as days since 30 December 1899)
//   ftBytes         the bytes
//   blob types      the whole value, through the dataset's blob hooks
// Numbers are in the machine's byte order.
class TField {
public:
    TField(std::string fieldName, TFieldType dataType, int size = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(std::string name);
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int size);
    bool Required() const { return FRequired; }
    void SetRequired(bool required) { FRequired = required; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    // 1-based number of the field definition it is bound to; 0 for a calculated field.
    int FieldNo() const { return FFieldNo; }
    // Position in the dataset's Fields.
    int Index() const { return FIndex; }
    TDataSet* DataSet() const { return FDataSet; }
    virtual bool IsBlob() const { return false; }

    bool IsNull() const;
    // Sets the value to null.
    void Clear();

    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual double AsDateTime() const;
    virtual void SetAsDateTime(double value);
    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& value);
    virtual TBytes AsBytes() const;
    virtual void SetAsBytes(const TBytes& value);
    // The value as a TValue of the field's own kind; null when the field is null.
    virtual TValue AsVariant() const = 0;
    // Null clears; any other kind goes through the matching setter above.
    virtual void SetAsVariant(const TValue& value);

    // Called after the field's value has changed in the active record.
    std::function<void(TField&)> OnChange;

protected:
    // The native data of the active record; false when the field is null.
    bool GetData(TFieldData& data) const;
    // Writes native data (nullptr for null) into the active record.
    void SetData(const TFieldData* data);

    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void ConvertError(const char* pattern, const std::string& text) const;

private:
    friend class TDataSet;

    std::string FFieldName;
    TFieldType FDataType;
    int FSize;
    bool FRequired = false;
    bool FReadOnly = false;
    TFieldKind FFieldKind = fkData;
    int FFieldNo = 0;
    int FIndex = -1;
    int FCalcIndex = -1; // slot of a calculated field's value in the record buffer
    TDataSet* FDataSet = nullptr;
};

} // namespace udb
