// Grid layouts and saved filters kept in the flight-log file: the layout of
// each grid in a row of gridLayout found by the grid's name (without regard
// to case), the named filters of the flights grid in Filters_flights.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace udb {
class TUdbTable;
}

namespace skylore {

class TDataModule1;

inline constexpr const char* kFlightsGridName = "FrmMain.GridLogbookFlights";
inline constexpr const char* kTrainerSessionsGridName = "FrmTrainerSimSessions.SessionsView";
inline constexpr const char* kTraineeSessionsGridName = "FrmTraineeSimSessions.SessionsView";

// Replaces the row's layout or appends a row; false on any failure (nothing
// is shown).
bool SaveGridLayout(TDataModule1& dm, const QString& gridName, const QByteArray& layout);
// The stored layout; nothing when there is no row or it cannot be read.
std::optional<QByteArray> LoadGridLayout(TDataModule1& dm, const QString& gridName);
// The same from an open gridLayout table of any log (its position moves).
std::optional<QByteArray> LoadGridLayout(udb::TUdbTable& table, const QString& gridName);

struct TSavedFilter {
    std::int32_t Id = 0;
    QString Name;
    QByteArray Filter; // empty: show all flights
};

namespace filtermsg {
extern const char* const EmptyFilter;
extern const char* const AddCaption;
extern const char* const AddPrompt;
extern const char* const DeleteQuestion;
extern const char* const RenameCaption;
extern const char* const RenamePrompt;
extern const char* const ShowAll;
} // namespace filtermsg

// Every row of Filters_flights in table order.
std::vector<TSavedFilter> SavedFilters(TDataModule1& dm);
std::optional<TSavedFilter> SavedFilter(TDataModule1& dm, std::int32_t id);
// Appends a filter (the name cut to 50 characters); its id.
std::int32_t AddSavedFilter(TDataModule1& dm, const QString& name, const QByteArray& filter);
bool DeleteSavedFilter(TDataModule1& dm, std::int32_t id);
bool RenameSavedFilter(TDataModule1& dm, std::int32_t id, const QString& name);
// The name proposed for a filter: its text, cut to 27 characters and "..."
// when it is longer than 30.
QString ProposedFilterName(const QString& filterText);

} // namespace skylore
