// The restore window: picks a backup archive, shows what its catalog holds
// and where each file would go, and runs the checked restore, whose result
// log is shown at the end. The checks and the restore live in TRestore.
#pragma once

#include "Restore.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skylore {
class Prompt;
struct TSettings;
}

namespace skylore::backup {

class TFrmRestore : public QDialog {
public:
    TFrmRestore(Prompt& prompt, TSettings& settings, QWidget* parent = nullptr);
    ~TFrmRestore() override;

    // Each showing starts from an empty file field with both groups hidden.
    void PrepareToShow();
    // Opens the archive and fills the dialog from its catalog; false (after
    // the warning) when it is no usable backup.
    bool OpenArchive(const QString& path);
    // "&Ok": checks the destinations (the dialog stays open on an invalid
    // one), runs the restore, shows the result log and closes.
    void OkClicked();

    // Closes the open flight log (and the airport file when it is replaced),
    // called once every check passed.
    std::function<void()> CloseLog;
    // Shows the result log; by default the modal results window.
    std::function<void(const QString& caption, const QStringList& lines)> ShowResults;

    // Whether the last run completed without errors, and its log.
    bool Succeeded() const { return succeeded_; }
    const QStringList& ResultLog() const { return log_; }

    QLineEdit* ArchivePath;
    QPushButton* BrowseArchive;
    QGroupBox* WhatGroup;
    QGroupBox* OptionsGroup;
    QCheckBox* Flights;
    QLabel* FlightsFile;
    QLabel* FlightCount;
    QLabel* LatestFlight;
    QLineEdit* FlightsFolder;
    QCheckBox* Locations;
    QLabel* LocationsFile;
    QLabel* LocationCount;
    QLineEdit* LocationsFolder;
    QCheckBox* OpenInFuture;

private:
    void ChooseFolder(QLineEdit* field);
    QList<QWidget*> flightWidgets_, locationWidgets_;

    Prompt& prompt_;
    TSettings& settings_;
    std::unique_ptr<TRestore> restore_;
    bool succeeded_ = false;
    QStringList log_;
};

// The date and time of a flight as the dialog shows it: the short date
// format, a blank and "hh:mm".
QString FormatLatestFlight(double dateTime);

} // namespace skylore::backup
