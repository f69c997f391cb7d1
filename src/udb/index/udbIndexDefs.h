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

// One index of a table. What the catalogue stores of it is IndexName,
// Unique, Primary, Hidden, Maintained, Memory, MaximumKeySize, KeyDataOffset,
// IndexPageSize, IndexSequence and IndexKeyType; its key columns are the
// table's KeyFields items that name it.
struct TInternalIndexDef {
    std::string IndexName;
    // In memory only, never written: the columns as a list of names, which a
    // new definition is built from and which a stored one fills from its
    // KeyFields items (files of earlier versions of this engine also carry
    // them, and they are read where no KeyFields item names the index).
    std::string Fields;           // column names separated by ';'
    std::string CaseInsFields;    // columns compared without case (';'-separated)
    std::string DescFields;       // columns sorted descending (';'-separated)
    bool CaseInsensitive = false; // every string column without case
    bool Descending = false;      // every column descending
    bool LegacyColumns = false;   // the lists above were read from the stored text
    bool KeyFieldsStored = false; // the key columns are the stored KeyFields items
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
    // Indexes whose KeyFieldsStored is set take their columns from the
    // stored items instead.
    void Build(TInternalIndexDefs& defs, const TInternalFields& fields,
               const std::vector<TKeyFieldItem>* stored = nullptr, std::vector<std::string>* notes = nullptr);
    // The columns of one index, in key order.
    std::vector<TKeyFieldItem> Of(const std::string& indexName) const;
    const std::vector<TKeyFieldItem>& Items() const { return FItems; }

    // The columns of one index (checks included).
    static std::vector<TKeyFieldItem> ColumnsFor(TInternalIndexDef& def, const TInternalFields& fields);
    // The columns of a stored index from its KeyFields items (in KeyIndex
    // order, each with its own case and direction), laid out on the table's
    // fields. The hidden record-number column of a non-unique index is taken
    // from its own item, or added (descending when every visible column is)
    // when the items have none. KeyDataOffset and MaximumKeySize keep their
    // stored values when these are usable. Notes about what was chosen go
    // into `notes`.
    static std::vector<TKeyFieldItem> ColumnsFromKeyFields(TInternalIndexDef& def,
                                                           const std::vector<TKeyFieldItem>& items,
                                                           const TInternalFields& fields,
                                                           std::vector<std::string>* notes = nullptr);
    // Whether a KeyFields item stands for the hidden record-number column.
    static bool IsHiddenItem(const TKeyFieldItem& item);

private:
    std::vector<TKeyFieldItem> FItems;
};

// Checks the definitions when a table definition is applied: at most 32
// indexes (9604), key sizes (9602).
void CheckIndexDefs(const TInternalIndexDefs& defs);

// Splits "A;B; C" into its names.
std::vector<std::string> SplitNames(const std::string& names);

} // namespace udb
