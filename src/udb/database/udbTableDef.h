// One table's definition: name, id, fields, indexes and storage options, as
// kept in the database's catalogue and shared by every dataset of the table.
#pragma once

#include "udbIndexDefs.h"
#include "udbInternalFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace udb {

enum class TEncryptionLevel : int32_t { encNone = 0, encWeak = 1, encStrong = 2 };

// The engine version written into new files and table definitions.
inline constexpr const char* kUdbVersionText = "1.50.03";

// The hidden index a table without indexes gets: record-number order.
inline constexpr const char* kLogicalRecNoIndex = "_LogicalRecNo";

constexpr uint32_t kDefaultBlobBlockSize = 512;
constexpr uint32_t kCatalogueBlobBlockSize = 1024;

struct TTableDef {
    int32_t TableID = 0;
    int32_t OwnerFlag = 0; // TableID shl 4
    std::string TableName;
    std::string AltName;
    std::string Version = kUdbVersionText;
    double CreationDate = 0.0;
    double LastModDate = 0.0;
    std::string CreatedBy;
    std::string Password;
    bool Encrypted = false;
    int32_t SecurityLevel = 0;
    bool Memory = false;
    uint32_t RecordSize = 0;
    uint32_t DefaultBlobSize = kDefaultBlobBlockSize;
    bool UsesBlobs = false;
    int32_t SortOrder = 0;
    bool InternalTable = false;
    TEncryptionLevel EncryptionLevel = TEncryptionLevel::encNone;
    std::vector<TKeyFieldItem> KeyFields;
    TInternalFields InternalFields;
    TInternalIndexDefs InternalIndexDefs;
    bool BlobCompression = false;

    // In memory only: what reading the stored definition noticed (a column
    // list that disagrees with the key fields, stored key sizes that could
    // not be used). The integrity check shows them as notes.
    std::vector<std::string> ReadNotes;

    // After reading a stored definition: every index that KeyFields items
    // name takes its key columns from them (see TKeyFields).
    void ResolveStoredKeyColumns();

    // The table format number from the version text ("1.50.03" gives 3).
    int TableFormat() const { return TableFormatFromVersion(Version); }

    // Completes a definition before it is stored or used: lays out the
    // record, gives a table without indexes the hidden record-number index,
    // numbers the indexes, builds the key columns and checks every limit
    // (field count 9492, index count 9604, key sizes 9602/9996).
    void Prepare();

    // Flags of the table's block stores by its encryption level.
    uint32_t StoreFlags() const;

    // The visible index definitions (not hidden).
    int IndexOf(const std::string& indexName) const;
};

// Whether a table name belongs to the engine's internal tables ("$...").
bool IsInternalTableName(const std::string& name);

} // namespace udb
