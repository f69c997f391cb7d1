#include "DeleteAllFlights.h"

#include "DM.h"
#include "SafetyCopy.h"
#include "udbMaintenance.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

namespace skylore {

QString DeleteAllSafetyCopyPath(const QString& logPath, const QDateTime& when) {
    return BeforeCopyPath(logPath, QStringLiteral("delete-all"), when);
}

TDeleteAllResult DeleteAllFlights(TDataModule1& dm, const QDateTime& when) {
    TDeleteAllResult result;
    udb::TUdbTable& flights = dm.TableFlights;
    udb::TUdbTable& attachments = dm.TableAttachments;
    udb::TUdbDataBase& db = dm.UdbDatabaseMain;
    if (flights.RecordCount() == 0) {
        result.NothingToDelete = true;
        return result;
    }
    // The safety copy first: without it nothing is deleted.
    const QString logPath = QFile::decodeName(db.FilePath().c_str());
    result.SafetyCopy = DeleteAllSafetyCopyPath(logPath, when);
    try {
        flights.CheckBrowseMode();
        udb::CopyDatabase(db, QFile::encodeName(result.SafetyCopy).toStdString(), false);
    } catch (const std::exception& e) {
        result.Error = QStringLiteral("The safety copy %1 could not be made, so nothing was deleted: %2")
                           .arg(QDir::toNativeSeparators(result.SafetyCopy), QString::fromUtf8(e.what()));
        QFile::remove(result.SafetyCopy);
        result.SafetyCopy.clear();
        return result;
    }

    const bool suppressed = dm.SuppressGridRefresh;
    dm.SuppressGridRefresh = true;
    flights.DisableControls();
    attachments.DisableControls();
    try {
        std::set<std::int32_t> ids;
        for (flights.First(); !flights.Eof(); flights.Next())
            ids.insert(flights.FieldByName("Flight_ID").AsInteger());
        db.StartTransaction();
        attachments.First();
        while (!attachments.Eof()) {
            const udb::TField& owner = attachments.FieldByName("Flight_ID");
            if (!owner.IsNull() && ids.count(owner.AsInteger())) {
                attachments.Delete();
                ++result.Attachments;
            } else {
                attachments.Next();
            }
        }
        flights.First();
        while (!flights.Eof()) {
            flights.Delete();
            ++result.Flights;
        }
        db.Commit();
        result.Ok = true;
    } catch (const std::exception& e) {
        try {
            if (db.InTransaction())
                db.Rollback();
        } catch (...) {
        }
        result.Error = QStringLiteral("The flights could not be deleted, and the log is as it was: %1")
                           .arg(QString::fromUtf8(e.what()));
        result.Flights = result.Attachments = 0;
    }
    attachments.EnableControls();
    flights.EnableControls();
    // The memory tables mirror what the log now holds, after either outcome.
    try {
        dm.ReloadMemoryTables();
    } catch (...) {
    }
    dm.SuppressGridRefresh = suppressed;
    dm.RefreshFlightsGrid();
    return result;
}

} // namespace skylore
