// "Delete all flights": every flight and its attachments go, in one
// transaction, after a safety copy of the log has been made beside it.
// Aircraft, crew, reference lists and simulator sessions stay.
#pragma once

#include <QDateTime>
#include <QString>

namespace skylore {

class TDataModule1;

struct TDeleteAllResult {
    bool Ok = false;
    bool NothingToDelete = false; // the log holds no flight: no copy, no change
    QString SafetyCopy;           // the copy made before deleting
    int Flights = 0;
    int Attachments = 0;
    QString Error; // why nothing was deleted
};

// The copy's name beside the log: NAME.before-delete-all-YYYYMMDD-HHMMSS.udb,
// with -2, -3 ... before the extension when taken.
QString DeleteAllSafetyCopyPath(const QString& logPath, const QDateTime& when);

// Copies the open log (nothing is deleted when that fails), then deletes all
// flights and the attachments of those flights in one transaction; the
// memory tables follow. A failure rolls everything back.
TDeleteAllResult DeleteAllFlights(TDataModule1& dm, const QDateTime& when = QDateTime::currentDateTime());

} // namespace skylore
