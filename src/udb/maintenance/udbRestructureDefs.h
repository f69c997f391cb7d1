// The restructure lists: a table's field and index definitions as the caller
// edits them for RestructureTable, each entry remembering what it derives
// from, with the change detection that tells how much of the table has to be
// rebuilt and the validation of the new indexes.
#pragma once

#include "DbDefs.h"
#include "DbTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace udb {

enum TChangeStatus : uint8_t {
    csUnchanged = 0,
    csDefinitionOnly = 1,
    csNewItem = 2,
    csDeletedItem = 3,
    csDataRequirements = 4,
    csDataLoss = 5
};

// "Unchanged Item", "Definition Only Changed", ...
std::string ChangeStatusText(TChangeStatus status);

// Whether changing a field from one type to another can lose values.
bool TypeChangeCanLoseData(TFieldType from, TFieldType to);

struct TRestructureFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    std::string SourceName; // the existing field this entry derives from; empty for a new field
    TChangeStatus ChangeStatus = csUnchanged;

    void Assign(const TFieldDef& def);
    TFieldDef ToFieldDef() const;
};

class TRestructureFieldDefs {
public:
    void Assign(const TFieldDefs& defs);

    int Count() const { return static_cast<int>(FItems.size()); }
    TRestructureFieldDef& operator[](int i) { return FItems.at(static_cast<size_t>(i)); }
    const TRestructureFieldDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Case-insensitive lookup by Name; nullptr when none.
    TRestructureFieldDef* Find(const std::string& name);
    const TRestructureFieldDef* Find(const std::string& name) const;
    int IndexOf(const std::string& name) const;
    TRestructureFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void Delete(int i);
    // Moves entry `from` to position `to` (the others close up).
    void Move(int from, int to);

    TChangeStatus ChangeStatus() const { return FChangeStatus; }
    void SetChangeStatus(TChangeStatus status) { FChangeStatus = status; }
    // Compares the entries with the table's current fields, sets every
    // entry's status and the list's, and logs each finding.
    void DetectChanges(const TFieldDefs& prior);

private:
    std::vector<TRestructureFieldDef> FItems;
    TChangeStatus FChangeStatus = csUnchanged;
};

struct TRestructureIndexDef {
    std::string Name;
    std::string Fields;
    std::string CaseInsFields;
    std::string DescFields;
    TIndexOptions Options = 0;
    std::optional<TIndexDef> SourceIndexDef; // the existing index this entry derives from
    int SourcePosition = -1;                 // its position among the table's indexes
    TChangeStatus ChangeStatus = csUnchanged;

    void Assign(const TIndexDef& def, int position);
    TIndexDef ToIndexDef() const;
};

class TRestructureIndexDefs {
public:
    static constexpr int kMaxKeySize = 500;
    static constexpr int kMaxKeyFields = 32;

    void Assign(const TIndexDefs& defs);

    int Count() const { return static_cast<int>(FItems.size()); }
    TRestructureIndexDef& operator[](int i) { return FItems.at(static_cast<size_t>(i)); }
    const TRestructureIndexDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    TRestructureIndexDef* Find(const std::string& name);
    int IndexOf(const std::string& name) const;
    // Copies the fields into CaseInsFields / DescFields when the options say so.
    TRestructureIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    void Delete(int i);
    // Replaces a field name (without case) in Fields, CaseInsFields and DescFields of every entry.
    void RenameField(const std::string& oldName, const std::string& newName);

    TChangeStatus ChangeStatus() const { return FChangeStatus; }
    // Checks the entries against the new field list: one primary index,
    // existing and indexable fields, key size and key column count
    // (9996 / 10117 and the engine's plain exception for unknown sizes).
    void ValidateNewIndexDefs(const TRestructureFieldDefs& fields) const;
    void DetectChanges(const TIndexDefs& prior, const TRestructureFieldDefs& fields);

private:
    std::vector<TRestructureIndexDef> FItems;
    TChangeStatus FChangeStatus = csUnchanged;
};

} // namespace udb
