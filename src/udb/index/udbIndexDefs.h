// Index definitions and the key columns they are made of.
#pragma once

#include "udbCollation.h"
#include "udbFieldTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace udb {

class TInternalFields;

enum class TIndexKeyType : uint8_t { ikFixed = 0, ikMinStringLen = 1 };

// Limits of an index.
constexpr int kMaxKeyFields = 32;
constexpr uint32_t kMaxKeySize = 500;
constexpr uint32_t kDefaultIndexPageSize = 4096;
constexpr int kMaxIndexesPerTable = 32;

struct TInternalIndexDef {
    std::string IndexName;
    std::string Fields;           // column names separated by ';'
    std::string CaseInsFields;    // columns compared without case (';'-separated)
    std::string DescFields;       // columns sorted descending (';'-separated)
    bool CaseInsensitive = false; // every string column without case
    bool Descending = false;      // every column descending
    bool Unique = false;
    bool Primary = false;
    bool Hidden = false;
    bool Maintained = true;
    bool Memory = false;
    uint32_t MaximumKeySize = 0; // key data bytes plus KeyDataOffset
    uint32_t KeyDataOffset = 0;  // null bitmap bytes: key columns div 8 + 1
    uint32_t IndexPageSize = kDefaultIndexPageSize;
    int IndexSequence = 0;
    TIndexKeyType IndexKeyType = TIndexKeyType::ikFixed;

    // Every key has the hidden record-number column: neither unique nor primary.
    bool HasTieBreak() const { return !Unique && !Primary; }
};

// One key column.
struct TKeyFieldItem {
    std::string FieldName;
    TFieldType DataType = TFieldType::ftUnknown;
    uint32_t FieldSize = 0; // bytes of the value in the record
    bool CaseInsensitive = false;
    bool Descending = false;
    bool IsVariable = false;
    uint32_t RecBufOffset = 0;
    uint32_t NullFlagOffset = 0;
    uint32_t SizeMarkerOffset = 0;
    int PhysicalFieldNo = -1; // -1 for the hidden column
    std::string IndexName;
    bool Hidden = false;
    int KeyIndex = 0;

    // Bytes the value can take in a key (a length word before strings).
    uint32_t MaxKeyBytes() const;
};

using TInternalIndexDefs = std::vector<TInternalIndexDef>;

// The key columns of all indexes of a table.
class TKeyFields {
public:
    // Builds the columns of every index from the table's fields and checks
    // the limits (9996, 10117); fills MaximumKeySize and KeyDataOffset of
    // each definition.
    void Build(TInternalIndexDefs& defs, const TInternalFields& fields);
    // The columns of one index, in key order.
    std::vector<TKeyFieldItem> Of(const std::string& indexName) const;
    const std::vector<TKeyFieldItem>& Items() const { return FItems; }

    // The columns of one index (checks included).
    static std::vector<TKeyFieldItem> ColumnsFor(TInternalIndexDef& def, const TInternalFields& fields);

private:
    std::vector<TKeyFieldItem> FItems;
};

// Checks the definitions when a table definition is applied: at most 32
// indexes (9604), key sizes (9602).
void CheckIndexDefs(const TInternalIndexDefs& defs);

// Splits "A;B; C" into its names.
std::vector<std::string> SplitNames(const std::string& names);

} // namespace udb
