#include "FrmImport.h"

#include "DM.h"
#include "FrmLocations.h"
#include "ImportSetup.h"
#include "Prompt.h"
#include "RecordEditors.h"
#include "RefEditors.h"
#include "SettingsStore.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace skylore {

namespace importmsg {
const char* const OtherHeadersQuestion =
    "This setup was saved from a file with other column headers, so its columns may not fit this file. Load it "
    "anyway?";
} // namespace importmsg

namespace {

const char* const kUnassigned = "(Unassigned)";

double ToDateTime(const QDate& d) {
    return EncodeDate(d.year(), d.month(), d.day());
}

QDate FromDateTime(double v) {
    const CalendarDate c = DecodeDate(v);
    return QDate(c.year, c.month, c.day);
}

} // namespace

// The run's side of the prompt: messages go to the program's prompt,
// progress to the window's bar, and the cancel button is polled.
class TFrmImport::TRunPrompt : public Prompt {
public:
    explicit TRunPrompt(TFrmImport& window) : w_(window) {}
    void ShowMessage(MessageKind kind, const QString& text) override { w_.prompt_.ShowMessage(kind, text); }
    bool AskYesNo(const QString& text) override { return w_.prompt_.AskYesNo(text); }
    std::optional<QString> AskText(const QString& caption, const QString& prompt, const QString& initial,
                                   bool secret) override {
        return w_.prompt_.AskText(caption, prompt, initial, secret);
    }
    void ReportProgress(qint64 position, qint64 maximum, const QString&) override {
        w_.progress_->setMaximum(static_cast<int>(maximum));
        w_.progress_->setValue(static_cast<int>(std::min(position, maximum)));
    }
    bool CancelRequested() override {
        QCoreApplication::processEvents();
        return w_.cancelled_ || w_.prompt_.CancelRequested();
    }

private:
    TFrmImport& w_;
};

TFrmImport::TFrmImport(TDataModule1& dm, TTimeCalc& calc, const TSettings& settings, Prompt& prompt,
                       TImportEditors& editors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), dm_(dm), calc_(calc), settings_(settings),
      prompt_(prompt), editors_(editors) {
    setWindowTitle(QStringLiteral("Import"));
    setModal(false);
    LastSetupPath = QFileInfo(SettingsStore::DefaultFilePath()).dir().filePath(QStringLiteral("import-setup.json"));
    auto* root = new QVBoxLayout(this);

    // Setups.
    auto* setupRow = new QHBoxLayout;
    setupRow->addWidget(new QLabel(QStringLiteral("Setup:")));
    setup_ = new QComboBox;
    setup_->addItem(QStringLiteral("(none)"));
    for (const QString& name : ImportPresetNames())
        setup_->addItem(name);
    setupRow->addWidget(setup_, 1);
    saveSetup_ = new QPushButton(QStringLiteral("Save setup..."));
    loadSetup_ = new QPushButton(QStringLiteral("Load setup..."));
    setupRow->addWidget(saveSetup_);
    setupRow->addWidget(loadSetup_);
    root->addLayout(setupRow);

    tabs_ = new QTabWidget;
    root->addWidget(tabs_, 1);
    auto columnRow = [this](QFormLayout* form, TImportTarget target) {
        columns_[target] = NewColumnList();
        form->addRow(QString::fromLatin1(kImportTargetNames[target]) + QLatin1Char(':'), columns_[target]);
    };

    // Aircraft / Date Range.
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* form = new QFormLayout;
        columnRow(form, itAircraftType);
        columnRow(form, itRegistration);
        v->addLayout(form);
        auto* range = new QGroupBox(QStringLiteral("Date Range:"));
        auto* grid = new QGridLayout(range);
        skipBefore_ = new QCheckBox(QStringLiteral("Skip flights on a date before:"));
        skipAfter_ = new QCheckBox(QStringLiteral("Skip flights on a date after:"));
        skipBeforeDate_ = new QDateEdit(QDate::currentDate());
        skipAfterDate_ = new QDateEdit(QDate::currentDate());
        for (QDateEdit* d : {skipBeforeDate_, skipAfterDate_}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        }
        grid->addWidget(skipBefore_, 0, 0);
        grid->addWidget(skipBeforeDate_, 0, 1);
        grid->addWidget(skipAfter_, 1, 0);
        grid->addWidget(skipAfterDate_, 1, 1);
        v->addWidget(range);
        v->addStretch();
        tabs_->addTab(page, QStringLiteral("Aircraft / Date Range"));
    }
    // General.
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* form = new QFormLayout;
        for (TImportTarget t : {itPilotInCommand, itCoPilot, itDeparture, itDestination, itDayLandings,
                                itNightLandings, itPrecisionApproaches, itNonPrecisionApproaches, itRemarks,
                                itDayTakeOffs, itNightTakeOffs, itFlightCategory, itAutoLand})
            columnRow(form, t);
        v->addLayout(form);
        calcTakeOffs_ = new QCheckBox(QStringLiteral("I want Skylore to calculate Take-Offs and Landings."));
        v->addWidget(calcTakeOffs_);
        v->addStretch();
        tabs_->addTab(page, QStringLiteral("General:"));
    }
    // Date and Time.
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* form = new QFormLayout;
        columnRow(form, itDate);
        dateFormat_ = new QComboBox;
        for (const char* f : kDateFormatNames)
            dateFormat_->addItem(QString::fromLatin1(f));
        dateFormat_->setCurrentIndex(-1);
        form->addRow(QStringLiteral("Date format:"), dateFormat_);
        v->addLayout(form);
        timeModes_[0] = new QRadioButton(QStringLiteral(
            "This file contains off- and on-blocks times, and I want Skylore to calculate the durations:"));
        timeModes_[1] = new QRadioButton(QStringLiteral(
            "My file does not contain off / on blocks times; import from the following duration columns:"));
        timeModes_[2] = new QRadioButton(QStringLiteral(
            "Import BOTH block times AND durations (Imported durations override calculated durations)"));
        auto* modes = new QButtonGroup(this);
        for (QRadioButton* r : timeModes_) {
            modes->addButton(r);
            v->addWidget(r);
        }
        timeModes_[0]->setChecked(true);
        auto* times = new QFormLayout;
        for (TImportTarget t : {itOffBlocks, itOnBlocks, itDuration, itDay, itNight, itIFR})
            columnRow(times, t);
        v->addLayout(times);
        auto* note = new QLabel(QStringLiteral(
            "(Note: the file you are importing must contain columns with departure and destination airfields, "
            "which are present in the location database and which have valid latitude / longitude coordinates "
            "if you want Skylore to work out the day and night split)"));
        note->setWordWrap(true);
        v->addWidget(note);
        v->addStretch();
        tabs_->addTab(page, QStringLiteral("Date and Time:"));
    }
    // Operating Capacity.
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        capacityFromColumn_ =
            new QRadioButton(QStringLiteral("My file contains a column with operating capacities:"));
        capacityFromDurations_ = new QRadioButton(
            QStringLiteral("Determine the operating capacity based on information in duration columns:"));
        auto* group = new QButtonGroup(this);
        group->addButton(capacityFromColumn_);
        group->addButton(capacityFromDurations_);
        capacityFromColumn_->setChecked(true);
        v->addWidget(capacityFromColumn_);
        columns_[itCapacity] = NewColumnList();
        v->addWidget(columns_[itCapacity]);
        v->addWidget(capacityFromDurations_);
        capacityTabs_ = new QTabWidget;
        for (int l = 0; l < kCapacityListCount; ++l) {
            auto* sub = new QWidget;
            auto* form = new QFormLayout(sub);
            for (int k = 0; k < kCapacityColumnsPerList; ++k) {
                capacity_[l][k] = NewColumnList();
                form->addRow(QStringLiteral("Column %1:").arg(k + 1), capacity_[l][k]);
            }
            capacityTabs_->addTab(sub, QString::fromLatin1(kCapacityListNames[l]));
        }
        v->addWidget(capacityTabs_);
        v->addStretch();
        tabs_->addTab(page, QStringLiteral("Operating Capacity"));
    }
    // Own Fields.
    {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        for (int i = 0; i < kOwnFieldCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            own_[k] = NewColumnList();
            ownLabels_[k] = new QLabel(QString::fromLatin1(kOwnFieldNames[i]) + QLatin1Char(':'));
            form->addRow(ownLabels_[k], own_[k]);
        }
        tabs_->addTab(page, QStringLiteral("Own Fields"));
    }
    // Results.
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* text = new QLabel(QStringLiteral(
            "The following lines could not be imported; click one of the lines to see what the problem was. "
            "Click the 'Save skipped lines to file' button so that you can correct the errors and import the "
            "lines again."));
        text->setWordWrap(true);
        v->addWidget(text);
        skipped_ = new QListWidget;
        v->addWidget(skipped_, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Problem:")));
        problem_ = new QLabel(QStringLiteral("n/a"));
        problem_->setWordWrap(true);
        row->addWidget(problem_, 1);
        v->addLayout(row);
        saveSkipped_ = new QPushButton(QStringLiteral("Save skipped lines to file"));
        v->addWidget(saveSkipped_, 0, Qt::AlignLeft);
        tabs_->addTab(page, QStringLiteral("Results"));
    }
    // Below the tabs.
    auto* buttons = new QHBoxLayout;
    import_ = new QPushButton(QStringLiteral("&Import"));
    cancelImport_ = new QPushButton(QStringLiteral("&Cancel Import"));
    help_ = new QPushButton(QStringLiteral("&Help"));
    progress_ = new QProgressBar;
    cancelImport_->hide();
    progress_->hide();
    buttons->addWidget(progress_, 1);
    buttons->addStretch();
    buttons->addWidget(import_);
    buttons->addWidget(cancelImport_);
    buttons->addWidget(help_);
    connect(help_, &QPushButton::clicked, this, [this] {
        prompt_.ShowMessage(
            MessageKind::Information,
            QStringLiteral(
                "Importing flights:\n\n"
                "1. Choose the file your other logbook exported (comma, semicolon or tab separated text). "
                "The first line must name the columns; if it sits below a title, set the header marker.\n"
                "2. Pick a preset for your logbook under \"Setup:\", or assign each column on the tabs: "
                "date and aircraft are needed, then airports, crew, block times or durations.\n"
                "3. Choose the date format and how times are taken (calculated from block times, "
                "the logged durations, or both).\n"
                "4. Press \"Import\". Lines that cannot be stored are listed on the Results tab with the "
                "reason; \"Save skipped lines to file\" writes them with the header, to correct and import "
                "again.\n\n"
                "\"Save setup...\" keeps your choices for the next export of the same logbook."));
    });
    root->addLayout(buttons);

    connect(import_, &QPushButton::clicked, this, [this] { ImportClick(); });
    connect(cancelImport_, &QPushButton::clicked, this, [this] { CancelImportClick(); });
    connect(saveSkipped_, &QPushButton::clicked, this, [this] { SaveSkippedLinesClick(); });
    connect(saveSetup_, &QPushButton::clicked, this, [this] { SaveSetupClick(); });
    connect(loadSetup_, &QPushButton::clicked, this, [this] { LoadSetupClick(); });
    connect(skipped_, &QListWidget::currentRowChanged, this, [this](int row) {
        problem_->setText(row >= 0 && static_cast<std::size_t>(row) < result_.Skipped.size()
                              ? result_.Skipped[static_cast<std::size_t>(row)].Problem
                              : QStringLiteral("n/a"));
    });
    connect(setup_, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            ApplySetup(ImportPresetJson(setup_->itemText(index)), setup_->itemText(index));
    });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             calcTakeOffs_, skipBefore_, skipAfter_, timeModes_[0], timeModes_[1], timeModes_[2],
             capacityFromColumn_, capacityFromDurations_})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateEnabled(); });
    UpdateEnabled();

    AskSkippedLinesPath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save skipped lines"), QString(),
                                            QStringLiteral("Text Files (*.TXT *.txt)"));
    };
    AskSaveSetupPath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save setup"), QString(),
                                            QStringLiteral("Import setups (*.json)"));
    };
    AskLoadSetupPath = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Load setup"), QString(),
                                            QStringLiteral("Import setups (*.json)"));
    };
}

TFrmImport::~TFrmImport() = default;

QComboBox* TFrmImport::NewColumnList() {
    auto* c = new QComboBox;
    c->addItem(QString::fromLatin1(kUnassigned));
    c->setCurrentIndex(0);
    return c;
}

void TFrmImport::UpdateEnabled() {
    const bool calc = calcTakeOffs_->isChecked();
    for (TImportTarget t : {itDayTakeOffs, itNightTakeOffs, itDayLandings, itNightLandings})
        columns_[t]->setEnabled(!calc);
    skipBeforeDate_->setEnabled(skipBefore_->isChecked());
    skipAfterDate_->setEnabled(skipAfter_->isChecked());
    const bool blocks = !timeModes_[1]->isChecked();
    const bool durations = !timeModes_[0]->isChecked();
    columns_[itOffBlocks]->setEnabled(blocks);
    columns_[itOnBlocks]->setEnabled(blocks);
    for (TImportTarget t : {itDuration, itDay, itNight})
        columns_[t]->setEnabled(durations);
    columns_[itCapacity]->setEnabled(capacityFromColumn_->isChecked());
    capacityTabs_->setEnabled(capacityFromDurations_->isChecked());
}

void TFrmImport::showEvent(QShowEvent* event) {
    QStringList captions = OwnFieldCaptions ? OwnFieldCaptions() : QStringList();
    for (int i = 0; i < kOwnFieldCount; ++i) {
        const QString caption = captions.value(i).trimmed();
        ownLabels_[static_cast<std::size_t>(i)]->setText(
            (caption.isEmpty() ? QString::fromLatin1(kOwnFieldNames[i]) : caption) + QLatin1Char(':'));
    }
    QDialog::showEvent(event);
}

bool TFrmImport::OpenImportFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(importmsg::FileNotFound) + path);
        close();
        return false;
    }
    if (path != lastImportFile_) {
        // Another file is read as found; a setup may then choose otherwise.
        encoding_ = TCsvEncoding::Auto;
        delimiter_ = TCsvDelimiterChoice::Auto;
        headerAfter_.reset();
    }
    const TImportFile::TLoadResult loaded = file_.Load(path, encoding_, delimiter_, headerAfter_);
    if (loaded == TImportFile::TLoadResult::CannotOpen) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(importmsg::ErrorOpeningFile) + path);
        close();
        return false;
    }
    if (loaded != TImportFile::TLoadResult::Ok) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(importmsg::NoFlights));
        close();
        return false;
    }
    if (path != lastImportFile_ || !prompt_.AskYesNo(QString::fromUtf8(importmsg::SameFileQuestion)))
        BuildColumnLists();
    if (!lastSetupTried_) {
        lastSetupTried_ = true;
        LoadLastSetup();
    }
    lastImportFile_ = path;
    show();
    raise();
    return true;
}

void TFrmImport::BuildColumnLists() {
    auto fill = [this](QComboBox* c) {
        c->clear();
        c->addItem(QString::fromLatin1(kUnassigned));
        for (const QString& h : file_.Headers)
            c->addItem(h);
        c->setCurrentIndex(0);
    };
    for (QComboBox* c : columns_)
        fill(c);
    for (QComboBox* c : own_)
        fill(c);
    for (auto& list : capacity_)
        for (QComboBox* c : list)
            fill(c);
}

TImportOptions TFrmImport::Options() const {
    TImportOptions o;
    auto column = [](const QComboBox* c) { return c->currentIndex() - 1; };
    for (int i = 0; i < kImportTargetCount; ++i)
        o.Columns[i] = column(columns_[i]);
    for (int i = 0; i < kOwnFieldCount; ++i)
        o.OwnFields[i] = column(own_[static_cast<std::size_t>(i)]);
    for (int l = 0; l < kCapacityListCount; ++l)
        for (int k = 0; k < kCapacityColumnsPerList; ++k)
            o.CapacityColumns[l][k] = column(capacity_[l][k]);
    o.DateFormat = static_cast<TDateFormat>(dateFormat_->currentIndex());
    o.TimeMode = timeModes_[1]->isChecked()   ? TTimeMode::Durations
                 : timeModes_[2]->isChecked() ? TTimeMode::Combined
                                              : TTimeMode::Calculate;
    o.CalculateTakeOffsAndLandings = calcTakeOffs_->isChecked();
    if (skipBefore_->isChecked())
        o.SkipBefore = ToDateTime(skipBeforeDate_->date());
    if (skipAfter_->isChecked())
        o.SkipAfter = ToDateTime(skipAfterDate_->date());
    o.CapacityFromColumn = capacityFromColumn_->isChecked();
    return o;
}

void TFrmImport::SetOptions(const TImportOptions& o) {
    auto select = [](QComboBox* c, int column) { c->setCurrentIndex(column + 1 < c->count() ? column + 1 : 0); };
    for (int i = 0; i < kImportTargetCount; ++i)
        select(columns_[i], o.Columns[i]);
    for (int i = 0; i < kOwnFieldCount; ++i)
        select(own_[static_cast<std::size_t>(i)], o.OwnFields[i]);
    for (int l = 0; l < kCapacityListCount; ++l)
        for (int k = 0; k < kCapacityColumnsPerList; ++k)
            select(capacity_[l][k], o.CapacityColumns[l][k]);
    dateFormat_->setCurrentIndex(static_cast<int>(o.DateFormat));
    timeModes_[static_cast<int>(o.TimeMode)]->setChecked(true);
    calcTakeOffs_->setChecked(o.CalculateTakeOffsAndLandings);
    skipBefore_->setChecked(o.SkipBefore.has_value());
    if (o.SkipBefore)
        skipBeforeDate_->setDate(FromDateTime(*o.SkipBefore));
    skipAfter_->setChecked(o.SkipAfter.has_value());
    if (o.SkipAfter)
        skipAfterDate_->setDate(FromDateTime(*o.SkipAfter));
    (o.CapacityFromColumn ? capacityFromColumn_ : capacityFromDurations_)->setChecked(true);
    UpdateEnabled();
}

bool TFrmImport::ValidateAssignments() {
    const auto checks = skylore::ValidateAssignments(Options());
    for (const TImportCheck& c : checks)
        prompt_.ShowMessage(c.Kind, c.Text);
    return checks.empty();
}

void TFrmImport::ImportClick() {
    if (running_ || file_.Headers.isEmpty())
        return;
    if (!ValidateAssignments())
        return;
    SaveLastSetup();
    running_ = true;
    cancelled_ = false;
    result_ = {};
    skipped_->clear();
    problem_->setText(QStringLiteral("n/a"));
    import_->setEnabled(false);
    tabs_->setEnabled(false);
    cancelImport_->show();
    progress_->setRange(0, std::max(1, file_.LineCount() - 1));
    progress_->setValue(0);
    progress_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        TRunPrompt runPrompt(*this);
        TFlightImport import(dm_, calc_, settings_, runPrompt, editors_);
        result_ = import.Run(file_, Options());
    }
    QApplication::restoreOverrideCursor();
    for (const TSkippedLine& s : result_.Skipped)
        skipped_->addItem(s.Text);
    import_->setEnabled(true);
    tabs_->setEnabled(true);
    cancelImport_->hide();
    progress_->setValue(0);
    progress_->hide();
    running_ = false;
}

void TFrmImport::CancelImportClick() {
    cancelled_ = true;
    cancelImport_->hide();
}

void TFrmImport::SaveSkippedLinesClick() {
    if (result_.Skipped.empty()) {
        prompt_.ShowMessage(MessageKind::Information, QString::fromUtf8(importmsg::EmptyListCannotBeSaved));
        return;
    }
    const QString path = AskSkippedLinesPath ? AskSkippedLinesPath() : QString();
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveSkippedLines(file_, result_, path, &error))
        prompt_.ShowMessage(MessageKind::Error, error);
}

void TFrmImport::SaveSetupClick() {
    const QString path = AskSaveSetupPath ? AskSaveSetupPath() : QString();
    if (path.isEmpty())
        return;
    QSaveFile f(path);
    const QByteArray json = SaveImportSetup(Options(), file_.Headers, encoding_, delimiter_, headerAfter_);
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size() || !f.commit())
        prompt_.ShowMessage(MessageKind::Error, f.errorString());
}

void TFrmImport::LoadSetupClick() {
    const QString path = AskLoadSetupPath ? AskLoadSetupPath() : QString();
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(importmsg::ErrorOpeningFile) + path);
        return;
    }
    ApplySetup(f.readAll(), QFileInfo(path).fileName());
}

bool TFrmImport::ReloadFile() {
    if (file_.Path.isEmpty())
        return true;
    const bool read = file_.Load(file_.Path, encoding_, delimiter_, headerAfter_) == TImportFile::TLoadResult::Ok;
    BuildColumnLists();
    return read;
}

bool TFrmImport::ApplySetup(const QByteArray& json, const QString& source, bool assignColumns) {
    QStringList problems, notes;
    auto setup = ParseImportSetup(json, source, problems);
    if (!setup) {
        prompt_.ShowMessage(MessageKind::Error, problems.join(QLatin1Char('\n')));
        return false;
    }
    if (!assignColumns) {
        setup->Columns = {};
        setup->OwnFields = {};
        setup->CapacityColumns = {};
    }
    if (assignColumns && !setup->Headers.isEmpty() && !file_.Headers.isEmpty() &&
        setup->Headers != file_.Headers && !prompt_.AskYesNo(QString::fromUtf8(importmsg::OtherHeadersQuestion)))
        return false;
    if (setup->Encoding != encoding_ || setup->Delimiter != delimiter_ || setup->HeaderAfter != headerAfter_) {
        const auto before = std::make_tuple(encoding_, delimiter_, headerAfter_);
        encoding_ = setup->Encoding;
        delimiter_ = setup->Delimiter;
        headerAfter_ = setup->HeaderAfter;
        if (!ReloadFile()) {
            // The file cannot be read so (no line with the header marker):
            // back to how it was read.
            std::tie(encoding_, delimiter_, headerAfter_) = before;
            ReloadFile();
            prompt_.ShowMessage(MessageKind::Error,
                                setup->HeaderAfter
                                    ? QStringLiteral("No line of the file starts with \"%1\".").arg(*setup->HeaderAfter)
                                    : QString::fromUtf8(importmsg::NoFlights));
            return false;
        }
    }
    auto options = ResolveImportSetup(*setup, file_.Headers, source, problems, notes);
    if (!options) {
        prompt_.ShowMessage(MessageKind::Error, problems.join(QLatin1Char('\n')));
        return false;
    }
    if (!assignColumns) {
        const TImportOptions current = Options();
        options->Columns = current.Columns;
        options->OwnFields = current.OwnFields;
        options->CapacityColumns = current.CapacityColumns;
    }
    SetOptions(*options);
    if (!notes.isEmpty())
        prompt_.ShowMessage(MessageKind::Information, notes.join(QLatin1Char('\n')));
    return true;
}

void TFrmImport::SaveLastSetup() {
    if (LastSetupPath.isEmpty())
        return;
    QDir().mkpath(QFileInfo(LastSetupPath).path());
    QSaveFile f(LastSetupPath);
    const QByteArray json = SaveImportSetup(Options(), file_.Headers, encoding_, delimiter_, headerAfter_);
    if (f.open(QIODevice::WriteOnly) && f.write(json) == json.size())
        f.commit();
}

void TFrmImport::LoadLastSetup() {
    QFile f(LastSetupPath);
    if (LastSetupPath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    QStringList problems;
    const QByteArray json = f.readAll();
    const auto setup = ParseImportSetup(json, QFileInfo(LastSetupPath).fileName(), problems);
    if (!setup)
        return;
    // Its columns only when they were made for the same header texts.
    ApplySetup(json, QFileInfo(LastSetupPath).fileName(), setup->Headers == file_.Headers);
}

// ---------------------------------------------------------------------------

std::optional<std::int32_t> TGuiImportEditors::AddAircraftType(const QString& icaoType) {
    TFrmAircraftTypes& editor = editors_.AircraftTypes();
    udb::TUdbTable& t = dm_.TableAircraftTypes;
    editor.Add();
    if (t.State() != udb::dsInsert)
        return std::nullopt;
    t.FieldByName("Aircraft_ICAO_Type").SetAsString(EncodeWindows1252(icaoType).value_or(std::string()));
    const bool ok = editor.exec() == QDialog::Accepted;
    if (t.State() == udb::dsInsert || t.State() == udb::dsEdit)
        t.Cancel();
    if (!ok)
        return std::nullopt;
    return t.FieldByName("Aircraft_Type_ID").AsInteger();
}

bool TGuiImportEditors::AddAirport(const QString& text) {
    TFrmLocations& editor = editors_.Locations();
    udb::TUdbTable& t = dm_.TableLocations;
    editor.Add();
    if (t.State() != udb::dsInsert)
        return false;
    const char* field = text.size() == 3 ? "IATA" : text.size() == 4 ? "ICAO" : "NAME";
    const QString cut = text.left(t.FieldByName(field).Size());
    t.FieldByName(field).SetAsString(EncodeWindows1252(cut).value_or(std::string()));
    // Showing locks the editor; the new airport is there to be filled in.
    QTimer::singleShot(0, &editor, [&editor] { editor.SetEditLock(false); });
    const bool ok = editor.exec() == QDialog::Accepted;
    if (t.State() == udb::dsInsert || t.State() == udb::dsEdit)
        t.Cancel();
    return ok;
}

bool TGuiImportEditors::EditAirport(const QString& text) {
    if (!dm_.LocateAirport(text))
        return false;
    TFrmLocations& editor = editors_.Locations();
    QTimer::singleShot(0, &editor, [&editor] { editor.SetEditLock(false); });
    return editor.exec() == QDialog::Accepted;
}

} // namespace skylore
