#include "FrmRestore.h"

#include "BackupJobs.h"
#include "FrmBackup.h"
#include "LocaleFormat.h"
#include "Prompt.h"
#include "Settings.h"
#include "udbDatabase.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace skylore::backup {

QString FormatLatestFlight(double dateTime) {
    const double day = std::floor(dateTime);
    int minutes = static_cast<int>(std::lround((dateTime - day) * 1440.0));
    QDate date = DateOfValue(day);
    if (minutes >= 1440) {
        minutes -= 1440;
        date = date.addDays(1);
    }
    return date.toString(CurrentLocaleFormat().ShortDateFormat) + u' ' + QTime(minutes / 60, minutes % 60).toString(QStringLiteral("hh:mm"));
}

TFrmRestore::TFrmRestore(Prompt& prompt, TSettings& settings, QWidget* parent)
    : QDialog(parent), prompt_(prompt), settings_(settings) {
    setWindowTitle(QStringLiteral("Restore"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Restore a backup:")));

    auto* select = new QGroupBox(QStringLiteral("Select the file containing your backup:"));
    auto* selectRow = new QHBoxLayout(select);
    ArchivePath = new QLineEdit;
    ArchivePath->setReadOnly(true);
    BrowseArchive = new QPushButton(QStringLiteral("..."));
    selectRow->addWidget(ArchivePath);
    selectRow->addWidget(BrowseArchive);
    layout->addWidget(select);

    WhatGroup = new QGroupBox(QStringLiteral("What do you want to restore?"));
    auto* grid = new QGridLayout(WhatGroup);
    auto label = [](const char* text) { return new QLabel(QString::fromLatin1(text)); };
    auto browse = [this](QLineEdit* field) {
        auto* b = new QPushButton(QStringLiteral("..."));
        connect(b, &QPushButton::clicked, this, [this, field] { ChooseFolder(field); });
        return b;
    };
    Flights = new QCheckBox(QStringLiteral("Flights:"));
    FlightsFile = new QLabel;
    FlightCount = new QLabel;
    LatestFlight = new QLabel;
    FlightsFolder = new QLineEdit;
    auto* flightsBrowse = browse(FlightsFolder);
    auto* flightsRecords = label("Total number of records:");
    auto* flightsDate = label("Date of last flight:");
    auto* flightsTo = label("Restore to:");
    grid->addWidget(Flights, 0, 0);
    grid->addWidget(FlightsFile, 0, 1, 1, 2);
    grid->addWidget(flightsRecords, 1, 0);
    grid->addWidget(FlightCount, 1, 1, 1, 2);
    grid->addWidget(flightsDate, 2, 0);
    grid->addWidget(LatestFlight, 2, 1, 1, 2);
    grid->addWidget(flightsTo, 3, 0);
    grid->addWidget(FlightsFolder, 3, 1);
    grid->addWidget(flightsBrowse, 3, 2);
    flightWidgets_ = {flightsRecords, FlightCount, flightsDate, LatestFlight, flightsTo, FlightsFolder, flightsBrowse};

    Locations = new QCheckBox(QStringLiteral("Locations:"));
    LocationsFile = new QLabel;
    LocationCount = new QLabel;
    LocationsFolder = new QLineEdit;
    auto* locationsBrowse = browse(LocationsFolder);
    auto* locationsRecords = label("Total number of records:");
    auto* locationsTo = label("Restore to:");
    grid->addWidget(Locations, 4, 0);
    grid->addWidget(LocationsFile, 4, 1, 1, 2);
    grid->addWidget(locationsRecords, 5, 0);
    grid->addWidget(LocationCount, 5, 1, 1, 2);
    grid->addWidget(locationsTo, 6, 0);
    grid->addWidget(LocationsFolder, 6, 1);
    grid->addWidget(locationsBrowse, 6, 2);
    locationWidgets_ = {locationsRecords, LocationCount, locationsTo, LocationsFolder, locationsBrowse};
    layout->addWidget(WhatGroup);

    OptionsGroup = new QGroupBox(QStringLiteral("Options:"));
    auto* optionsLayout = new QVBoxLayout(OptionsGroup);
    OpenInFuture = new QCheckBox(QStringLiteral("In the future, open these databases automatically when Skylore starts."));
    optionsLayout->addWidget(OpenInFuture);
    layout->addWidget(OptionsGroup);

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowseArchive, &QPushButton::clicked, this, [this] {
        QFileDialog chooser(this);
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.setNameFilter(QStringLiteral("zip files (*.zip)"));
        chooser.setDefaultSuffix(QStringLiteral("zip"));
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            OpenArchive(chooser.selectedFiles().front());
    });
    ShowResults = [this](const QString& caption, const QStringList& lines) {
        TFrmActions results(caption, lines, this);
        results.exec();
    };
    PrepareToShow();
}

TFrmRestore::~TFrmRestore() = default;

void TFrmRestore::PrepareToShow() {
    ArchivePath->clear();
    WhatGroup->setVisible(false);
    WhatGroup->setEnabled(false);
    OptionsGroup->setVisible(false);
    Flights->setChecked(false);
    Locations->setChecked(false);
    OpenInFuture->setChecked(false);
    restore_.reset();
    succeeded_ = false;
    log_.clear();
}

bool TFrmRestore::OpenArchive(const QString& path) {
    ArchivePath->setText(path);
    WhatGroup->setEnabled(false);
    restore_ = std::make_unique<TRestore>(prompt_);
    // An encrypted log in the archive: its password is asked once.
    auto known = std::make_shared<std::optional<std::string>>();
    restore_->Login = [this, known](udb::TUdbDataBase&, std::string&, std::string& password) {
        if (!*known) {
            const auto typed = prompt_.AskText(QStringLiteral("Password"),
                                               QStringLiteral("The flight log in this backup is encrypted. Password:"),
                                               QString(), true);
            if (!typed)
                return false;
            *known = typed->toStdString();
        }
        password = **known;
        return !password.empty();
    };
    if (!restore_->OpenBackupArchive(path)) {
        restore_.reset();
        WhatGroup->setVisible(false);
        OptionsGroup->setVisible(false);
        return false;
    }
    const TBackupCatalog& c = restore_->Catalog();
    WhatGroup->setVisible(true);
    WhatGroup->setEnabled(true);
    OptionsGroup->setVisible(true);
    Flights->setChecked(false);
    Locations->setChecked(false);
    Flights->setEnabled(c.FlightsIncluded);
    Locations->setEnabled(c.LocationsIncluded);
    for (QWidget* w : flightWidgets_)
        w->setVisible(c.FlightsIncluded);
    for (QWidget* w : locationWidgets_)
        w->setVisible(c.LocationsIncluded);
    if (c.FlightsIncluded) {
        FlightsFile->setText(c.FlightsFileName);
        FlightCount->setText(QString::number(c.FlightCount));
        LatestFlight->setText(FormatLatestFlight(c.LatestFlight));
        FlightsFolder->setText(restore_->FlightsFolder);
    } else {
        FlightsFile->setText(QString::fromLatin1(rmsg::NoFlightsCopy));
    }
    if (c.LocationsIncluded) {
        LocationsFile->setText(c.LocationsFileName);
        LocationCount->setText(QString::number(c.LocationCount));
        LocationsFolder->setText(restore_->LocationsFolder);
    } else {
        LocationsFile->setText(QString::fromLatin1(rmsg::NoLocationsCopy));
    }
    (c.FlightsIncluded ? Flights : Locations)->setFocus();
    return true;
}

void TFrmRestore::ChooseFolder(QLineEdit* field) {
    QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select the destination for your restored files:"), field->text());
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(u'/'))
        chosen += u'/';
    field->setText(chosen);
}

void TFrmRestore::OkClicked() {
    if (!restore_) {
        // Nothing chosen yet: nothing to restore.
        reject();
        return;
    }
    restore_->RestoreFlights = Flights->isChecked();
    restore_->RestoreLocations = Locations->isChecked();
    restore_->FlightsFolder = FlightsFolder->text();
    restore_->LocationsFolder = LocationsFolder->text();
    restore_->OpenInFuture = OpenInFuture->isChecked();
    restore_->Settings = &settings_;
    restore_->CloseLog = CloseLog;
    restore_->RestoreLog.clear();
    succeeded_ = restore_->CheckRestoreTargets();
    log_ = restore_->RestoreLog;
    if (!succeeded_ && log_.isEmpty())
        return; // an invalid destination: the error was shown, the dialog stays
    if (ShowResults)
        ShowResults(QString::fromLatin1(rmsg::ResultsCaption), log_);
    restore_.reset();
    accept();
}

} // namespace skylore::backup
