/*
 * Writes the airport rows into a new database file through schema::BuildDatabaseFile. Its callback
 * creates the Locations table from its spec, opens it and appends one record per row, in list
 * order.
 */
#include "LocationsFile.h"

#include "NewLog.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

namespace skylore::locations {

void WriteLocationsFile(const std::string& path, const std::vector<TAirportRow>& rows) {
    schema::BuildDatabaseFile(path, [&rows](udb::TUdbDataBase& dataBase) {
        schema::CreateTableFromSpec(dataBase, schema::LocationsTable());
        udb::TUdbTable table;
        table.SetDataBase(&dataBase);
        table.SetTableName("Locations");
        table.Open();
        // Field handles are fetched once before the loop and reused for every appended record.
        udb::TField& ctry = table.FieldByName("CTRY");
        udb::TField& name = table.FieldByName("NAME");
        udb::TField& icao = table.FieldByName("ICAO");
        udb::TField& iata = table.FieldByName("IATA");
        udb::TField& lat = table.FieldByName("WGS_DLAT");
        udb::TField& lon = table.FieldByName("WGS_DLON");
        // All appends share one transaction. On any failure it is rolled back and the exception
        // rethrown out of the callback, so no partly filled table is committed.
        dataBase.StartTransaction();
        try {
            for (const TAirportRow& row : rows) {
                table.Append();
                // Empty codes stay null, as an airport without that code.
                if (!row.Country.empty())
                    ctry.SetAsString(row.Country);
                if (!row.Name.empty())
                    name.SetAsString(row.Name);
                if (!row.Icao.empty())
                    icao.SetAsString(row.Icao);
                if (!row.Iata.empty())
                    iata.SetAsString(row.Iata);
                // A missing position leaves its coordinate field unset, the same way an empty code
                // leaves its column null.
                if (row.LatitudeRad)
                    lat.SetAsFloat(*row.LatitudeRad);
                if (row.LongitudeRad)
                    lon.SetAsFloat(*row.LongitudeRad);
                table.Post();
            }
            dataBase.Commit();
        } catch (...) {
            if (dataBase.InTransaction())
                dataBase.Rollback();
            throw;
        }
        table.Close();
    });
}

} // namespace skylore::locations
