/*
 * Answers the flights grid from the flights memory table without reading the engine. Value checks
 * that the table is open and the index is valid, then FlightValue follows the flight's links from
 * aircraft to type to category, and a missing link anywhere yields an empty cell for every column
 * that depends on it. Numeric fields pass through Positive, so zeros do not count in the grid's
 * sums and counts. DataChanged is what tells subscribers to read everything again.
 */
#include "DataProvider.h"

#include "MemTables.h"

namespace skylore {

namespace {

// Zero and negative values become invalid: 3 day landings shows 3, and 0 shows an empty cell.
QVariant Positive(double v) { return v > 0 ? QVariant(v) : QVariant(); }
QVariant Positive(std::int32_t v) { return v > 0 ? QVariant(v) : QVariant(); }

} // namespace

int TFlightsDataSource::RecordCount() const {
    return tables_.MTFlights.IsOpen() ? static_cast<int>(tables_.MTFlights.RecordCount()) : 0;
}

QVariant TFlightsDataSource::Value(int record, int column) const {
    if (!tables_.MTFlights.IsOpen() || record < 0)
        return {};
    // A null from At, for an index beyond the list, gives an empty cell.
    const TFlight* flight = tables_.MTFlights.At(static_cast<std::size_t>(record));
    return flight ? FlightValue(*flight, column, tables_) : QVariant();
}

QVariant TFlightsDataSource::FlightValue(const TFlight& f, int column, TMemTables& tables) {
    const TAircraft* aircraft = f.Aircraft;
    // Each step is null when the one before it is, so a flight without an aircraft has no type and
    // no category either.
    const TAircraftType* type = aircraft ? aircraft->AircraftType : nullptr;
    const TAircraftCategory* category = type ? type->Category : nullptr;

    // No approaches gives an invalid cell; a positive count whose type is not found, or whose
    // table is closed, gives a valid empty string.
    auto approachName = [&tables](std::int32_t count, std::int32_t typeId) -> QVariant {
        if (count <= 0)
            return {};
        const TApproachType* t =
            tables.MTApproachTypes.IsOpen() ? tables.MTApproachTypes.Find(typeId) : nullptr;
        return t ? t->Approach_Type_Name : QString();
    };

    // The user field ranges are checked before the switch: column 34 reads User[2], and column 57
    // reads UserDouble[2].
    if (column >= 32 && column <= 35)
        return Positive(f.User[column - 32]);
    if (column >= 36 && column <= 39)
        return Positive(f.UserHM[column - 36]);
    if (column >= 55 && column <= 58)
        return Positive(f.UserDouble[column - 55]);
    // Booleans are returned as they are, so false stays a valid value and is not turned into an
    // empty cell.
    if (column >= 59 && column <= 62)
        return f.UserBool[column - 59];
    if (column >= 63 && column <= 66)
        return Positive(f.UserInt[column - 63]);

    switch (column) {
    case colFlightID: return f.ID;
    case colAircraftID: return aircraft ? QVariant(aircraft->ID) : QVariant();
    case colHOCID: return f.Hoc ? QVariant(f.Hoc->ID) : QVariant();
    case colFlightCategoryID: return f.FlightCategory ? QVariant(f.FlightCategory->ID) : QVariant();
    // Returns the type's category ID only when the category record itself was found.
    case colAircraftCategoryID: return category ? QVariant(type->Aircraft_Category_ID) : QVariant();
    case colDate: return f.Date_Of_Flight;
    case colOffBlocks: return f.Off_Blocks;
    case colOnBlocks: return f.On_Blocks;
    case colAircraftReg: return aircraft ? QVariant(aircraft->Aircraft_Registration) : QVariant();
    case colAircraftICAOType: return type ? QVariant(type->Aircraft_ICAO_Type) : QVariant();
    case colFrom: return f.Departure;
    case colTo: return f.Destination;
    case colP1: return f.P1 ? QVariant(f.P1->Name) : QVariant();
    case colP2: return f.P2 ? QVariant(f.P2->Name) : QVariant();
    case colHOC: return f.Hoc ? QVariant(f.Hoc->HOC) : QVariant();
    case colACTMultiCrew: return type ? QVariant(type->Multicrew) : QVariant();
    case colACTMultiEngine: return type ? QVariant(type->MultiEngine) : QVariant();
    case colACTComplex: return type ? QVariant(type->Complex) : QVariant();
    case colACTTaildragger: return type ? QVariant(type->Taildragger) : QVariant();
    case colACTRetractable: return type ? QVariant(type->Retractable) : QVariant();
    case colACTtypeDescription: return type ? QVariant(type->Aircraft_Type_Description) : QVariant();
    case colACTEngineType: return type ? QVariant(type->EngineType) : QVariant();
    case colACTMTOM: return type ? QVariant(type->MTOW) : QVariant();
    case colACTCategory: return category ? QVariant(category->Aircraft_Category_Name) : QVariant();
    case colDurationTotal: return Positive(f.Duration);
    case colDurationDay: return Positive(f.DuringDay);
    case colDurationNight: return Positive(f.DuringNight);
    case colDurationIFR: return Positive(f.INS);
    case colDurationTotalHM: return Positive(f.DurationHM);
    case colDurationDayHM: return Positive(f.DuringDayHM);
    case colDurationNightHM: return Positive(f.DuringNightHM);
    case colDurationIFRHM: return Positive(f.INSHM);
    case colDayTakeoffs: return Positive(f.DayTakeOffs);
    case colNightTakeoffs: return Positive(f.NightTakeOffs);
    case colApp1: return approachName(f.App1_Count, f.App1_Type_ID);
    case colApp2: return approachName(f.App2_Count, f.App2_Type_ID);
    case colDayLandings: return Positive(f.DayLandings);
    case colNightLandings: return Positive(f.NightLandings);
    case colFlightCategory:
        return f.FlightCategory ? QVariant(f.FlightCategory->FLIGHT_CATEGORY_DESCRIPTION) : QVariant();
    // An invalid remark stays an empty cell; any other remark is shown as text.
    case colRemarks: return f.Remarks.isValid() ? QVariant(f.Remarks.toString()) : QVariant();
    // Year, Month and the fields below that do not go through Positive are returned as they are,
    // zero included.
    case colYear: return f.Year;
    case colMonth: return f.Month;
    case colHasAttachment: return f.HasAttachment;
    case colGC_Distance_NM: return f.GC_Dist_NM;
    case colAutoland: return f.AutoLand;
    case colDeparture_IATA: return f.Departure_IATA;
    case colDestination_IATA: return f.Destination_IATA;
    case colApp1Count: return Positive(f.App1_Count);
    case colApp2Count: return Positive(f.App2_Count);
    default: return {};
    }
}

void TFlightsDataSource::DataChanged() {
    // Listeners are called in the order they subscribed.
    for (const auto& listener : listeners_)
        listener();
}

} // namespace skylore
