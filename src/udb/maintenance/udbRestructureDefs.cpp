/*
 * Holds the editable copies of a table's field and index definitions used to restructure it, and
 * rates how far each edit reaches on a scale from unchanged to possible data loss. Assign loads a
 * list from the table's current definitions and records for each entry where it came from: the
 * source field name, or the source index and its position. Callers then add, delete, move or
 * rename entries. TRestructureFieldDefs::DetectChanges compares the edited fields with the prior
 * ones and sets a status on every entry and on the list. TRestructureIndexDefs::DetectChanges must
 * run after it, because it reads the field statuses and maps field names back to their source
 * names. ValidateNewIndexDefs checks the edited indexes against the edited fields.
 */
#include "udbRestructureDefs.h"

#include "DbErrors.h"
#include "udbErrors.h"
#include "udbInternalFields.h"
#include "udbLogger.h"

#include <algorithm>
#include <stdexcept>

namespace udb {

namespace {

// Caller name passed to RaiseUdbError by every index validation failure.
constexpr const char* kIndexDefsCaller = "TRestructureIndexDefs";
constexpr const char* kValidateContext = "TRestructureIndexDefs.ValidateNewIndexDefs";

// Every change and validation finding goes to the shared logger as one raw line.
void Log(const std::string& line) {
    TDBLogger::Instance().AddRawLine(line);
}

// Only ftString and ftWideString count as text; a change between the two stays within text, so it
// is judged by the switch in TypeChangeCanLoseData.
bool IsTextType(TFieldType t) {
    return t == ftString || t == ftWideString;
}

// Rejoins field names with ';' and no spaces; an empty vector gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty())
            out += ';';
        out += n;
    }
    return out;
}

// Each char goes through unsigned char before toupper, because passing a negative char to toupper
// is undefined.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(toupper(c)); });
    return s;
}

} // namespace

// The status names only go into log lines.
std::string ChangeStatusText(TChangeStatus status) {
    switch (status) {
    case csUnchanged:
        return "Unchanged Item";
    case csDefinitionOnly:
        return "Definition Only Changed";
    case csNewItem:
        return "New Item";
    case csDeletedItem:
        return "Deleted Item";
    case csDataRequirements:
        return "Data Requirements Changed";
    case csDataLoss:
        return "Data Loss Possible";
    }
    // Reached only for a value outside the enumerators, which is then reported as unchanged.
    return "Unchanged Item";
}

// Rates a type change by a few fixed rules; it never looks at sizes, which DetectChanges compares
// itself.
bool TypeChangeCanLoseData(TFieldType from, TFieldType to) {
    if (from == to)
        return false;
    // A move into or out of text always counts as lossy, for example ftString to ftInteger or
    // ftInteger to ftString.
    if (IsTextType(from) != IsTextType(to))
        return true;
    // The same holds for a move into or out of a blob type.
    if (IsBlobFieldType(from) != IsBlobFieldType(to))
        return true;
    // The remaining cases are judged by the target type; any target not listed is treated as never
    // losing data, so ftInteger to ftFloat gives false.
    switch (to) {
    case ftBoolean:
        return true;
    case ftSmallint:
    case ftWord:
        // A 2-byte target takes only the other 2-byte type or a boolean without loss: ftWord to
        // ftSmallint is false, and ftInteger to ftSmallint is true.
        return from != ftSmallint && from != ftWord && from != ftBoolean;
    case ftInteger:
    case ftAutoInc:
        // Converting a fractional or time value to an integer loses data, for example ftFloat to
        // ftInteger; ftSmallint to ftInteger does not.
        return from == ftFloat || from == ftCurrency || from == ftTime || from == ftDateTime;
    case ftCurrency:
        // ftCurrency accepts any integer type or ftDate without loss, but not ftFloat, ftTime or
        // ftDateTime.
        return from == ftFloat || from == ftTime || from == ftDateTime;
    default:
        return false;
    }
}

// ---- fields -------------------------------------------------------------------------

void TRestructureFieldDef::Assign(const TFieldDef& def) {
    // Copies the table's field and sets SourceName to the same name; that link lets DetectChanges
    // find the prior field after a rename or a move.
    Name = def.Name;
    DataType = def.DataType;
    Size = def.Size;
    Precision = def.Precision;
    Required = def.Required;
    SourceName = def.Name;
    ChangeStatus = csUnchanged;
}

// Drops SourceName and ChangeStatus, which only matter while a restructure is being planned.
TFieldDef TRestructureFieldDef::ToFieldDef() const {
    TFieldDef def;
    def.Name = Name;
    def.DataType = DataType;
    def.Size = Size;
    def.Precision = Precision;
    def.Required = Required;
    return def;
}

// Replaces the whole list with the table's fields in their order, all unchanged; a prior run of
// DetectChanges has no effect on the result.
void TRestructureFieldDefs::Assign(const TFieldDefs& defs) {
    FItems.clear();
    for (const TFieldDef& def : defs) {
        TRestructureFieldDef item;
        item.Assign(def);
        FItems.push_back(std::move(item));
    }
    FChangeStatus = csUnchanged;
}

// Both overloads return a pointer into FItems, which stops being valid after any Add, Delete or
// Move.
TRestructureFieldDef* TRestructureFieldDefs::Find(const std::string& name) {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

const TRestructureFieldDef* TRestructureFieldDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

// Linear search comparing names with SameName; the first match wins, and -1 means no match.
int TRestructureFieldDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

// A new entry has an empty SourceName, so DetectChanges always rates it csNewItem.
TRestructureFieldDef& TRestructureFieldDefs::Add(const std::string& name, TFieldType type, int size,
                                                 bool required) {
    TRestructureFieldDef item;
    item.Name = name;
    item.DataType = type;
    item.Size = size;
    item.Required = required;
    FItems.push_back(std::move(item));
    return FItems.back();
}

// Deleting an entry leaves its prior field unclaimed, and DetectChanges then reports that prior
// field as deleted.
void TRestructureFieldDefs::Delete(int i) {
    FItems.erase(FItems.begin() + i);
}

// Both positions refer to the list before the move, and the entry ends up at index `to`. For
// example, with [A,B,C], Move(0,2) gives [B,C,A].
void TRestructureFieldDefs::Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        throw std::out_of_range("TRestructureFieldDefs::Move: position out of range");
    // The entry is moved out before the erase, because erase shifts the elements after it.
    TRestructureFieldDef item = std::move(FItems[static_cast<size_t>(from)]);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
}

// Entries are matched to prior fields by SourceName, not by position. The list status is the
// highest entry status, which relies on the enum values rising with severity.
void TRestructureFieldDefs::DetectChanges(const TFieldDefs& prior) {
    // A table with no prior fields is being built from scratch, so every entry is new and nothing
    // is compared.
    if (prior.Count() == 0) {
        for (auto& item : FItems)
            item.ChangeStatus = csNewItem;
        FChangeStatus = csNewItem;
        return;
    }
    // A change in the field count alone already rates the list: more fields give csNewItem, and
    // fewer give csDeletedItem.
    TChangeStatus status = csUnchanged;
    if (Count() > prior.Count())
        status = csNewItem;
    else if (Count() < prior.Count())
        status = csDeletedItem;
    for (size_t pos = 0; pos < FItems.size(); ++pos) {
        TRestructureFieldDef& item = FItems[pos];
        // An entry with no source, created by Add, holds no old data to compare.
        if (item.SourceName.empty()) {
            item.ChangeStatus = csNewItem;
        } else {
            // Looks up the prior field by the entry's source name, so a renamed field is still
            // compared with its old definition.
            int p = prior.IndexOf(item.SourceName);
            if (p < 0)
                DatabaseErrorFmt(dbmsg::FieldNotFound, {item.SourceName});
            const TFieldDef& old = prior[p];
            // Possible loss comes first: a lossy type change, or the same type with a smaller
            // size. For example, a String of 30 changed to a String of 20 gives csDataLoss, while
            // 20 to 30 falls through to csDataRequirements.
            if (TypeChangeCanLoseData(old.DataType, item.DataType) ||
                (old.DataType == item.DataType && item.Size < old.Size))
                item.ChangeStatus = csDataLoss;
            else if (old.DataType == item.DataType && old.Size == item.Size)
                item.ChangeStatus =
                    (old.Name != item.Name || p != static_cast<int>(pos) || old.Required != item.Required)
                        ? csDefinitionOnly
                        : csUnchanged;
            else
                item.ChangeStatus = csDataRequirements;
        }
        Log("Field Def: " + item.Name + " status: " + ChangeStatusText(item.ChangeStatus));
        // Keeps the most severe status seen so far; one lossy field marks the whole list
        // csDataLoss.
        status = std::max(status, item.ChangeStatus);
    }
    // Finds every prior field that no entry claims as its source.
    for (const TFieldDef& old : prior) {
        bool used = std::any_of(FItems.begin(), FItems.end(), [&](const TRestructureFieldDef& i) {
            return SameName(i.SourceName, old.Name);
        });
        if (!used) {
            Log("Prior Field Def: " + old.Name + " status: " + ChangeStatusText(csDeletedItem));
            // A dropped field needs a rebuild of the data, so the list is raised to at least
            // csDataRequirements, even though the log line calls it deleted.
            status = std::max(status, csDataRequirements);
        }
    }
    // Stores the list status that the caller reads through ChangeStatus().
    FChangeStatus = status;
    Log("FieldDefs: Change status is - " + ChangeStatusText(status));
}

// ---- indexes ------------------------------------------------------------------------

void TRestructureIndexDef::Assign(const TIndexDef& def, int position) {
    // Records the source index and its position so that DetectChanges can tell an edited index
    // from a new one and notice reordering.
    Options = def.Options;
    Fields = def.Fields;
    CaseInsFields = def.CaseInsFields;
    DescFields = def.DescFields;
    Name = def.Name;
    // Holds a full copy of the index as it was, against which later edits are compared.
    SourceIndexDef = def;
    SourcePosition = position;
    ChangeStatus = csUnchanged;
}

// Leaves out SourceIndexDef and SourcePosition.
TIndexDef TRestructureIndexDef::ToIndexDef() const {
    TIndexDef def;
    def.Name = Name;
    def.Options = Options;
    def.Fields = Fields;
    def.CaseInsFields = CaseInsFields;
    def.DescFields = DescFields;
    return def;
}

// Loads the table's indexes in order, numbering their source positions from 0.
void TRestructureIndexDefs::Assign(const TIndexDefs& defs) {
    FItems.clear();
    int position = 0;
    for (const TIndexDef& def : defs) {
        TRestructureIndexDef item;
        item.Assign(def, position++);
        FItems.push_back(std::move(item));
    }
    FChangeStatus = csUnchanged;
}

TRestructureIndexDef* TRestructureIndexDefs::Find(const std::string& name) {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

int TRestructureIndexDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

// Fields is a list of names separated by ';'. An added entry has no SourceIndexDef, so
// DetectChanges always reports it as new.
TRestructureIndexDef& TRestructureIndexDefs::Add(const std::string& name, const std::string& fields,
                                                 TIndexOptions options) {
    TRestructureIndexDef item;
    item.Name = name;
    item.Fields = fields;
    item.Options = options;
    // With ixCaseInsensitive or ixDescending set, the whole field list also becomes the
    // case-insensitive or descending list, matching how validation and change detection read those
    // lists.
    if (options & ixCaseInsensitive)
        item.CaseInsFields = fields;
    if (options & ixDescending)
        item.DescFields = fields;
    // This status is preliminary; DetectChanges sets it again.
    item.ChangeStatus = csNewItem;
    FItems.push_back(std::move(item));
    return FItems.back();
}

void TRestructureIndexDefs::Delete(int i) {
    FItems.erase(FItems.begin() + i);
}

// Keeps index definitions pointing at a field after it is renamed; the caller must call this
// before it changes the field's Name, because matching uses the old name.
void TRestructureIndexDefs::RenameField(const std::string& oldName, const std::string& newName) {
    auto rename = [&](std::string& list) {
        // An empty list is left as it is rather than being split and rejoined.
        if (list.empty())
            return;
        std::vector<std::string> names = SplitFieldNames(list);
        for (auto& n : names)
            if (SameName(n, oldName))
                n = newName;
        // The list is rebuilt with ';' between names, even if the entry has no name to rename.
        list = JoinNames(names);
    };
    for (auto& item : FItems) {
        rename(item.Fields);
        rename(item.CaseInsFields);
        rename(item.DescFields);
    }
}

// Every failure goes through RaiseUdbError with the same caller and context; only the message or
// error code differs.
void TRestructureIndexDefs::ValidateNewIndexDefs(const TRestructureFieldDefs& fields) const {
    auto fail = [](const std::string& message) {
        RaiseUdbError(ec::InvalidModifyRequest, kIndexDefsCaller, kValidateContext, message);
    };
    // Primary indexes are counted first so that a second primary is reported before any field
    // problem.
    int primaries = 0;
    for (const auto& item : FItems)
        if (item.Options & ixPrimary)
            ++primaries;
    if (primaries > 1)
        fail("Only one primary index is permitted per table");
    for (const auto& item : FItems) {
        // An index must name at least one field.
        if (SplitFieldNames(item.Fields).empty())
            fail("Field not found: ");
        // The key, case-insensitive and descending lists are each checked on their own. An empty
        // list adds 0 bytes and 0 fields, so it always passes.
        for (const std::string* list : {&item.Fields, &item.CaseInsFields, &item.DescFields}) {
            std::vector<std::string> names = SplitFieldNames(*list);
            // The key size in bytes adds up the field widths below. For example, a String of 20
            // (22) plus an Integer (4) gives 26, well under kMaxKeySize.
            int keySize = 0;
            for (const std::string& name : names) {
                const TRestructureFieldDef* field = fields.Find(name);
                if (!field)
                    fail(FormatMessage(
                        "The field '%s' in index '%s' was not found in the table field definitions.",
                        name.c_str(), item.Name.c_str()));
                TFieldType t = field->DataType;
                // Byte and blob fields cannot be part of a key, whatever their size.
                if (t == ftBytes || IsBlobFieldType(t))
                    RaiseUdbError(ec::FieldCannotBeIndexed, kIndexDefsCaller, kValidateContext,
                                  FieldTypeName(t));
                switch (t) {
                case ftString:
                    // A string takes 2 bytes on top of its declared size.
                    keySize += 2 + field->Size;
                    break;
                case ftWideString:
                    // A wide string takes 2 bytes per character plus 2, so a WideString of 10
                    // takes 22.
                    keySize += 2 + 2 * field->Size;
                    break;
                case ftSmallint:
                case ftWord:
                    keySize += 2;
                    break;
                case ftInteger:
                case ftAutoInc:
                    keySize += 4;
                    break;
                case ftBoolean:
                    keySize += 1;
                    break;
                case ftFloat:
                case ftCurrency:
                case ftDate:
                case ftTime:
                case ftDateTime:
                    keySize += 8;
                    break;
                default:
                    // A type without a known width cannot be sized, and this raises a plain
                    // runtime_error instead of a UDB error.
                    throw std::runtime_error("Error in setting CoreDataSize - field type not found: " +
                                             FieldTypeName(t));
                }
            }
            // Size is checked before the column count, so a list that breaks both limits reports
            // the size.
            if (keySize > kMaxKeySize)
                fail(FormatMessage("The Index '%s' with fields '%s' has exceeded the maximum key size of %d",
                                   item.Name.c_str(), item.Fields.c_str(), kMaxKeySize));
            if (static_cast<int>(names.size()) > kMaxKeyFields)
                fail(FormatMessage(
                    "The Index '%s' with fields '%s' has exceeded the maximum key field count of %d",
                    item.Name.c_str(), item.Fields.c_str(), kMaxKeyFields));
        }
    }
    Log("IndexDefs: Validation OK");
}

// Requires that fields.DetectChanges has already run, because the entries' field statuses and
// SourceName values are read here. Status only reaches csDataRequirements, never csDataLoss.
void TRestructureIndexDefs::DetectChanges(const TIndexDefs& prior, const TRestructureFieldDefs& fields) {
    TChangeStatus status = csUnchanged;
    if (Count() > prior.Count())
        status = csNewItem;
    else if (Count() < prior.Count())
        status = csDeletedItem;
    // A field list with every name replaced by the name its field came from.
    auto sourceNames = [&](const std::string& list) {
        // Maps each current field name back to the name it had in the prior table. For example, a
        // field renamed CUST to CUSTOMER makes "Customer" read as "CUST", so a pure rename does
        // not count as a change to the field list.
        std::vector<std::string> names = SplitFieldNames(list);
        for (auto& n : names)
            if (const TRestructureFieldDef* f = fields.Find(n); f && !f->SourceName.empty())
                n = f->SourceName;
        // Upper-casing both sides makes the comparison ignore case; the lists are compared in
        // order, so swapping two fields counts as a change.
        return Upper(JoinNames(names));
    };
    for (size_t pos = 0; pos < FItems.size(); ++pos) {
        TRestructureIndexDef& item = FItems[pos];
        // An entry without a source was added by Add.
        if (!item.SourceIndexDef) {
            Log("New Index Def: " + item.Name);
            item.ChangeStatus = csNewItem;
        } else if (item.Options != item.SourceIndexDef->Options ||
                   item.SourcePosition != static_cast<int>(pos)) {
            Log("Index Def: " + item.Name + " - Options or position changed");
            // New options, or a new position in the list, make the index need rebuilding. Deleting
            // an earlier index moves every later one, so each of them lands here too.
            item.ChangeStatus = csDataRequirements;
        } else {
            // From here on, only the name and the three field lists can differ.
            const TIndexDef& src = *item.SourceIndexDef;
            item.ChangeStatus = csUnchanged;
            if (!SameName(item.Name, src.Name)) {
                Log("Index Def: " + item.Name + " - Name changed");
                item.ChangeStatus = csDefinitionOnly;
            }
            // Any key field that is new, rated csDeletedItem, or has changed data, that is, any
            // status from csNewItem upward, forces a rebuild; a rename or a required flag
            // (csDefinitionOnly) does not.
            std::string changedField;
            for (const std::string& n : SplitFieldNames(item.Fields))
                if (const TRestructureFieldDef* f = fields.Find(n); f && f->ChangeStatus >= csNewItem) {
                    changedField = n;
                    break;
                }
            // Of the remaining checks, only the first one that finds a difference is logged.
            if (!changedField.empty()) {
                Log("Index Def: " + item.Name + " - Changed field: " + changedField);
                item.ChangeStatus = csDataRequirements;
            } else if (sourceNames(item.Fields) != Upper(src.Fields)) {
                Log("Index Def fields changed: " + item.Name + " from " + src.Fields + " to " + item.Fields);
                item.ChangeStatus = csDataRequirements;
            } else if (sourceNames(item.CaseInsFields) != Upper(src.CaseInsFields)) {
                Log("Index Def case insensitive fields changed: " + item.Name + " from " + src.CaseInsFields +
                    " to " + item.CaseInsFields);
                item.ChangeStatus = csDataRequirements;
            } else if (sourceNames(item.DescFields) != Upper(src.DescFields)) {
                Log("Index Def descending fields changed: " + item.Name + " from " + src.DescFields + " to " +
                    item.DescFields);
                item.ChangeStatus = csDataRequirements;
            }
        }
        Log("Index Def: '" + item.Name + "' status: " + ChangeStatusText(item.ChangeStatus));
        status = std::max(status, item.ChangeStatus);
    }
    // A prior index is still in use only when some entry still carries its source definition at
    // that position.
    for (int p = 0; p < prior.Count(); ++p) {
        bool used = std::any_of(FItems.begin(), FItems.end(), [&](const TRestructureIndexDef& i) {
            // The SourceIndexDef test also excludes any entry that holds a position but no source.
            return i.SourcePosition == p && i.SourceIndexDef;
        });
        if (!used) {
            Log("Prior Index Def: " + prior[p].Name + " status: " + ChangeStatusText(csDeletedItem));
            // Assigned directly rather than with max, which gives the same result, because index
            // statuses never go above csDataRequirements.
            status = csDataRequirements;
        }
    }
    FChangeStatus = status;
    Log("IndexDefs: Change status is - " + ChangeStatusText(status));
}

} // namespace udb
