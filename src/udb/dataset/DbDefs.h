// Field and index definitions: what a table stores, independent of the field
// objects that read it. A concrete dataset fills them when it opens; an
// application fills them before creating a table.
#pragma once

#include "DbTypes.h"

#include <string>
#include <vector>

namespace udb {

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0; // characters of a string, bytes of ftBytes; 0 for the other types
    bool Required = false;
    int FieldNo = 0; // 1-based position among the definitions
    int Precision = 0; // decimal places of a number field (kept, not enforced)
};

class TFieldDefs {
public:
    // Appends a definition; its FieldNo is its position. A name used already is refused.
    TFieldDef& Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }

    int Count() const { return static_cast<int>(FItems.size()); }
    const TFieldDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    TFieldDef& operator[](int i) { return FItems.at(static_cast<size_t>(i)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Position of the definition with that name (without case), -1 when none.
    int IndexOf(const std::string& name) const;
    const TFieldDef* Find(const std::string& name) const;

private:
    std::vector<TFieldDef> FItems;
};

struct TIndexDef {
    std::string Name;
    std::string Fields; // "A;B"
    TIndexOptions Options = 0;
    std::string DescFields;    // columns sorted descending when ixDescending is not set for all
    std::string CaseInsFields; // columns compared without case when ixCaseInsensitive is not set for all

    std::vector<std::string> FieldList() const { return SplitFieldNames(Fields); }
    bool IsDescending(const std::string& fieldName) const;
    bool IsCaseInsensitive(const std::string& fieldName) const;
};

class TIndexDefs {
public:
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = 0);
    void Clear() { FItems.clear(); }

    int Count() const { return static_cast<int>(FItems.size()); }
    const TIndexDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    TIndexDef& operator[](int i) { return FItems.at(static_cast<size_t>(i)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    int IndexOf(const std::string& name) const;
    const TIndexDef* Find(const std::string& name) const;
    // Like Find, but "Index '%s' not found" when there is none.
    const TIndexDef& FindIndex(const std::string& name) const;
    // The first index whose leading columns are the given fields, in that order; nullptr when none.
    const TIndexDef* GetIndexForFields(const std::string& fields) const;

private:
    std::vector<TIndexDef> FItems;
};

} // namespace udb
