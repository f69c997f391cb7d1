// The framework's enumerations: field type codes (the codes stored in table
// files), dataset states, field kinds and the option sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace udb {

// Field types. The numbers are the type codes a table file stores for each field.
enum TFieldType : uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftWideString = 24,
};

// The type's name as written in messages ("ftString" gives "String").
std::string FieldTypeName(TFieldType type);

// Whether a type code is one of the types above (other than ftUnknown).
bool IsKnownFieldType(int code);

// Blob types keep their value outside the record (ftBlob, ftMemo, ftGraphic, ftFmtMemo).
bool IsBlobFieldType(TFieldType type);

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

// A data field reads and writes the record; a calculated field is filled by OnCalcFields.
enum TFieldKind { fkData, fkCalculated };

// What an OnPostError / OnEditError / OnDeleteError handler decides.
enum TDataAction { daFail, daAbort, daRetry };

// What a concrete dataset's GetRecord answers.
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF };

// Option sets are bit masks.
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

enum TIndexOption : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
using TIndexOptions = unsigned;

// Binary values (blob, graphic and byte-array fields).
using TBytes = std::vector<uint8_t>;

// A field's value in its native form, exchanged between a field object and the
// concrete dataset (see TField for the layout of each type).
using TFieldData = std::vector<uint8_t>;

// An opaque position of a record; bookmarks compare byte by byte.
using TBookmark = std::string;

// Splits "A;B;C" into its names, blanks around each removed, empty names dropped.
std::vector<std::string> SplitFieldNames(const std::string& names);

// ASCII comparison without case, used for field and index names.
bool SameName(const std::string& a, const std::string& b);

} // namespace udb
