/*
 * Holds a table's field definitions and index definitions in order, each looked up by name through
 * SameName. Each Add refuses a name already present by throwing EDatabaseError. TIndexDef answers,
 * column by column, whether an index sorts descending or ignores case. GetIndexForFields finds an
 * index whose leading columns match a requested list.
 */
#include "DbDefs.h"

#include "DbErrors.h"

namespace udb {

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(dbmsg::DuplicateFieldName, {name});
    // FieldNo is computed before the push, so the first definition gets 1 and the third gets 3.
    FItems.push_back(TFieldDef{name, dataType, size, required, Count() + 1});
    return FItems.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    // Returns a pointer into the vector, which a later Add or Clear can invalidate.
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

static bool Listed(const std::string& list, const std::string& name) {
    for (const std::string& n : SplitFieldNames(list))
        if (SameName(n, name))
            return true;
    return false;
}

bool TIndexDef::IsDescending(const std::string& fieldName) const {
    // The option covers every column; without it only the columns named in the list qualify.
    return (Options & ixDescending) != 0 || Listed(DescFields, fieldName);
}

bool TIndexDef::IsCaseInsensitive(const std::string& fieldName) const {
    return (Options & ixCaseInsensitive) != 0 || Listed(CaseInsFields, fieldName);
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(dbmsg::DuplicateIndexName, {name});
    FItems.push_back(TIndexDef{name, fields, options, {}, {}});
    return FItems.back();
}

int TIndexDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

const TIndexDef& TIndexDefs::FindIndex(const std::string& name) const {
    const TIndexDef* def = Find(name);
    if (!def)
        DatabaseErrorFmt(dbmsg::IndexNotFound, {name});
    return *def;
}

const TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields) const {
    std::vector<std::string> wanted = SplitFieldNames(fields);
    if (wanted.empty())
        return nullptr;
    for (const TIndexDef& def : FItems) {
        std::vector<std::string> have = def.FieldList();
        // An index with fewer columns than requested cannot cover them, so it is skipped before
        // any names are compared.
        if (have.size() < wanted.size())
            continue;
        bool match = true;
        // Only the leading columns are compared, in order: 'A;B' matches an index on 'A;B;C' but
        // not one on 'B;A' or on 'A'.
        for (size_t i = 0; i < wanted.size() && match; ++i)
            match = SameName(have[i], wanted[i]);
        if (match)
            return &def;
    }
    return nullptr;
}

} // namespace udb
