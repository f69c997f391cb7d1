// The engine's internal tables: the two catalogue tables, the object-id
// table and the generators, with their definitions built in code, and a small
// record-level accessor the database object uses to read and change them.
#pragma once

#include "udbCollation.h"
#include "udbTableData.h"
#include "udbTableDef.h"
#include "udbTableDefMgr.h"

#include <memory>
#include <string>
#include <vector>

namespace udb {

inline constexpr const char* kMasterTableUser = "$MSTRTBLUSER";
inline constexpr const char* kMasterTableSystem = "$MSTRTBLSYSTEM";
inline constexpr const char* kObjectIdTable = "$SYSTBL_OBJECTIDREF";
inline constexpr const char* kGeneratorTable = "$SYSTBL_INTGENERATOR";
inline constexpr const char* kObjectIdGenerator = "$INTGEN_OBJID";

// Table ids of the catalogue tables in the system map (created first, in
// this order).
constexpr int32_t kMasterTableUserId = 1024;
constexpr int32_t kMasterTableSystemId = 1025;

// The definitions built in code. `encrypted`: the database has a password.
TTableDef MasterTableDef(const std::string& name, int32_t tableId, bool encrypted);
TTableDef ObjectIdTableDef(bool encrypted);
TTableDef GeneratorTableDef(bool encrypted);

// Record-level access to one open internal table.
class TSystemTable {
public:
    TSystemTable(TOpenTableDef& open, TSortOrder order);
    ~TSystemTable();
    TSystemTable(const TSystemTable&) = delete;
    TSystemTable& operator=(const TSystemTable&) = delete;

    TOpenTableDef& Open() { return FOpen; }
    TTableData& Data() { return *FData; }
    const TInternalFieldItem& Field(const std::string& name) const;
    std::vector<uint8_t> NewRecord() const;

    // Finds the record whose first key column of an index has this value
    // (strings by the index's own case rule). Re-reads the table header first.
    bool FindString(int indexNo, const std::string& field, const std::string& value, uint64_t& address,
                    std::vector<uint8_t>& record);
    bool FindInt(int indexNo, const std::string& field, int32_t value, uint64_t& address,
                 std::vector<uint8_t>& record);
    // Every record in the order of an index.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> All(int indexNo = 0);

    uint64_t Add(std::vector<uint8_t>& record, const TBlobMgr* blobs = nullptr);
    void Update(uint64_t address, std::vector<uint8_t>& record, const TBlobMgr* blobs = nullptr);
    void Delete(uint64_t address);

    std::string GetString(std::vector<uint8_t>& record, const std::string& field) const;
    int32_t GetInt(std::vector<uint8_t>& record, const std::string& field) const;
    void SetString(std::vector<uint8_t>& record, const std::string& field, const std::string& value) const;
    void SetInt(std::vector<uint8_t>& record, const std::string& field, int32_t value) const;
    std::vector<uint8_t> ReadBlob(const std::vector<uint8_t>& record, const std::string& field);

private:
    void Sync();
    bool Find(int indexNo, std::vector<uint8_t>& search, uint64_t& address, std::vector<uint8_t>& record);

    TOpenTableDef& FOpen;
    std::unique_ptr<TTableData> FData;
};

} // namespace udb
