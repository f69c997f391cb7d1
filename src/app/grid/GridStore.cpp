/*
 * Reads and writes grid layouts and saved flight filters in the open log's tables through the data
 * module. Names are stored as Windows-1252 bytes and decoded on reading, while layouts go in as
 * their UTF-8 JSON bytes unchanged. Every lookup positions the table with Locate or a scan, so the
 * current row of gridLayout or Filters_flights moves. SavedFilters is the exception: after its
 * scan it returns to its bookmark.
 */
#include "GridStore.h"

#include "DM.h"
#include "Windows1252.h"

namespace skylore {

namespace filtermsg {
// Texts for the filter commands, and the entry that stands for showing every flight.
const char* const EmptyFilter = "Cannot add empty filter - please create a filter first.";
const char* const AddCaption = "Add new filter";
const char* const AddPrompt = "Please enter a name for this filter:";
const char* const DeleteQuestion = "Are you sure you want to delete this filter?";
const char* const RenameCaption = "Rename Filter";
const char* const RenamePrompt = "Please enter a new name for this filter:";
const char* const ShowAll = "(Show all flights)";
} // namespace filtermsg

namespace {

QByteArray FilterBytes(udb::TUdbTable& table) {
    const udb::TBytes b = table.FieldByName("Filter").AsBytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

std::string Bytes(const QString& text) {
    // Names the file cannot hold keep what Windows-1252 can say of them.
    if (auto bytes = EncodeWindows1252(text))
        return *bytes;
    // Used when the whole text cannot be encoded: each character Windows-1252 cannot hold becomes
    // '?', and the rest keep their place.
    QString kept;
    for (const QChar c : text)
        kept += EncodeWindows1252(QString(c)) ? c : QLatin1Char('?');
    return EncodeWindows1252(kept).value_or(std::string());
}

bool LocateLayout(udb::TUdbTable& table, const QString& gridName) {
    // A name that cannot be encoded is never found, so saving under it appends a new row named
    // with its '?' form.
    const auto key = EncodeWindows1252(gridName);
    return key && table.Locate("gridName", {udb::TValue(*key)}, udb::loCaseInsensitive);
}

} // namespace

bool SaveGridLayout(TDataModule1& dm, const QString& gridName, const QByteArray& layout) {
    udb::TUdbTable& table = dm.TableGridLayout;
    try {
        if (!table.Active())
            return false;
        if (LocateLayout(table, gridName))
            table.Edit();
        else {
            table.Append();
            table.FieldByName("gridName").SetAsString(Bytes(gridName));
        }
        // The layout is JSON in UTF-8; a memo keeps its bytes as they are.
        table.FieldByName("layout").SetAsString(layout.toStdString());
        table.Post();
        return true;
    } catch (const std::exception&) {
        // Cancels a half-made edit or append so the table is not left in an editing state. A
        // failure while cancelling is swallowed, so false is still returned.
        try {
            if (table.State() == udb::dsEdit || table.State() == udb::dsInsert)
                table.Cancel();
        } catch (const std::exception&) {
        }
        return false;
    }
}

std::optional<QByteArray> LoadGridLayout(TDataModule1& dm, const QString& gridName) {
    return LoadGridLayout(dm.TableGridLayout, gridName);
}

std::optional<QByteArray> LoadGridLayout(udb::TUdbTable& table, const QString& gridName) {
    try {
        // An inactive table, an unknown name or any exception from the engine gives nothing.
        if (!table.Active() || !LocateLayout(table, gridName))
            return std::nullopt;
        return QByteArray::fromStdString(table.FieldByName("layout").AsString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<TSavedFilter> SavedFilters(TDataModule1& dm) {
    std::vector<TSavedFilter> out;
    udb::TUdbTable& table = dm.TableFiltersFlights;
    if (!table.Active())
        return out;
    // The bookmark is taken before the scan so the row that was current before the call is current
    // again afterwards. An empty bookmark skips the return.
    const udb::TBookmark mark = table.GetBookmark();
    table.DisableControls();
    try {
        for (table.First(); !table.Eof(); table.Next())
            out.push_back({table.FieldByName("Filter_ID").AsInteger(),
                           DecodeWindows1252(table.FieldByName("Filter_Name").AsString()),
                           FilterBytes(table)});
        if (!mark.empty())
            table.GotoBookmark(mark);
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
    return out;
}

std::optional<TSavedFilter> SavedFilter(TDataModule1& dm, std::int32_t id) {
    udb::TUdbTable& table = dm.TableFiltersFlights;
    if (!table.Active() || !table.Locate("Filter_ID", {udb::TValue(id)}))
        return std::nullopt;
    return TSavedFilter{id, DecodeWindows1252(table.FieldByName("Filter_Name").AsString()),
                        FilterBytes(table)};
}

std::int32_t AddSavedFilter(TDataModule1& dm, const QString& name, const QByteArray& filter) {
    udb::TUdbTable& table = dm.TableFiltersFlights;
    table.Append();
    table.FieldByName("Filter_Name").SetAsString(Bytes(name.left(50)));
    table.FieldByName("Filter").SetAsBytes(udb::TBytes(filter.begin(), filter.end()));
    table.Post();
    // The id is read from the posted row, so it is the value the table holds after Post.
    return table.FieldByName("Filter_ID").AsInteger();
}

bool DeleteSavedFilter(TDataModule1& dm, std::int32_t id) {
    udb::TUdbTable& table = dm.TableFiltersFlights;
    if (!table.Active() || !table.Locate("Filter_ID", {udb::TValue(id)}))
        return false;
    table.Delete();
    return true;
}

bool RenameSavedFilter(TDataModule1& dm, std::int32_t id, const QString& name) {
    udb::TUdbTable& table = dm.TableFiltersFlights;
    if (!table.Active() || !table.Locate("Filter_ID", {udb::TValue(id)}))
        return false;
    table.Edit();
    table.FieldByName("Filter_Name").SetAsString(Bytes(name.left(50)));
    table.Post();
    return true;
}

QString ProposedFilterName(const QString& filterText) {
    // Example: a 35-character text becomes its first 27 characters plus "...", 30 in all. A text
    // of exactly 30 is kept whole.
    return filterText.size() > 30 ? filterText.left(27) + QStringLiteral("...") : filterText;
}

} // namespace skylore
