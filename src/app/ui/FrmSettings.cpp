#include "FrmSettings.h"

#include "UpdateCheck.h"

#include "BackupPages.h"
#include "DM.h"
#include "Preferences.h"
#include "Prompt.h"
#include "Recalculate.h"
#include "Routes.h"
#include "SettingsStore.h"
#include "TimeCalc.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace skylore {

namespace prefsmsg {
const char* const PageError =
    "Internal error: cannot access page (index: %1 ). Please notify Brantwick of this error.";
const char* const NightRuleChanged =
    "The definition of night has changed. Do you want to recalculate the day and night times of all flights now "
    "(Recalculate Times)?";
const char* const FlightsRecalculated = "Recalculate Times: %1 of %2 flights were changed.";
const char* const SaveFailed = "The preferences could not be saved: %1";
} // namespace prefsmsg

namespace {

constexpr int kPageCount = 13;
constexpr int kChunkMin = 64;
constexpr int kChunkMax = 2097151;

struct TPageEntry {
    const char* Entry;
    const char* Heading;
    int Parent; // -1 for a top entry
};
const TPageEntry kEntries[kPageCount] = {
    {"General Options", "General Options", -1},
    {"Files and folders", "General Options - Files & Folders", 0},
    {"Daylight Period", "General Options - Daylight Period", 0},
    {"Appearance", "General Options - Appearance", 0},
    {"Data Entry", "Data Entry", -1},
    {"Consecutive Sectors", "Data Entry - Consecutive Sectors", 4},
    {"Time Fields", "Data Entry - Time Fields", 4},
    {"IFR time field", "Data Entry - IFR time field", 4},
    {"Routes", "Data Entry - routes", 4},
    {"Backups", "Backups", -1},
    {"Local Harddrive", "Backups - Local Harddrive", 9},
    {"Removable media", "Backups - Removeable Media", 9},
    {"FTP server", "Backups - FTP Server", 9},
};

const char* const kSetToTexts[] = {"Nothing", "The total duration of the flight",
                                   "The part of the flight that took place during the day",
                                   "The part of the flight that took place at night", "The IFR time as calculated."};

const char* const kMinutesHint =
    "With civil twilight, night is the time the sun is more than 6\u00B0 below the horizon; the minutes are not used.";

QColor FromStored(int colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

int ToStored(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QGroupBox* Group(const QString& title, QLayout* layout) {
    auto* g = new QGroupBox(title);
    g->setLayout(layout);
    return g;
}

QSpinBox* Spin(int min, int max) {
    auto* s = new QSpinBox;
    s->setRange(min, max);
    return s;
}

// A row of widgets and texts.
QHBoxLayout* Row(std::initializer_list<QObject*> items) {
    auto* row = new QHBoxLayout;
    for (QObject* o : items)
        if (auto* w = qobject_cast<QWidget*>(o))
            row->addWidget(w);
    row->addStretch();
    return row;
}

void SetFontName(QComboBox* combo, const QString& name) {
    int i = combo->findText(name);
    if (i < 0) {
        // Not installed here: kept as stored.
        combo->insertItem(0, name);
        i = 0;
    }
    combo->setCurrentIndex(i);
}

} // namespace

TFrmSettings::TFrmSettings(TDataModule1& dm, TSettings& settings, SettingsStore* store, TTimeCalc& calc,
                           Prompt& prompt, QWidget* parent)
    : QDialog(parent), dm_(dm), settings_(settings), store_(store), calc_(calc), prompt_(prompt), work_(settings) {
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Preferences:"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    SelectFolder = [this](const QString& title, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, title, folder);
    };
    SelectLogFile = [this](const QString& file) {
        QFileDialog d(this, QString(), file, QStringLiteral("Skylore Databases (*.UDB *.udb)"));
        d.setDefaultSuffix(QStringLiteral("UDB"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    SelectColour = [this](int colour) -> std::optional<int> {
        const QColor c = QColorDialog::getColor(FromStored(colour), this);
        if (!c.isValid())
            return std::nullopt;
        return ToStored(c);
    };

    Tree = new QTreeWidget;
    Tree->setHeaderHidden(true);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setFixedWidth(170);
    std::array<QTreeWidgetItem*, kPageCount> items{};
    for (int i = 0; i < kPageCount; ++i) {
        const TPageEntry& e = kEntries[i];
        items[i] = e.Parent < 0 ? new QTreeWidgetItem(Tree) : new QTreeWidgetItem(items[e.Parent]);
        items[i]->setText(0, QString::fromUtf8(e.Entry));
        items[i]->setData(0, Qt::UserRole, i);
    }
    Tree->expandAll();
    Pages = new QStackedWidget;
    for (int i = 0; i < kPageCount; ++i)
        Pages->addWidget(BuildPage(i));
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowPage(item->data(0, Qt::UserRole).toInt());
    });

    OkButton = new QPushButton(QStringLiteral("&Ok"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    connect(OkButton, &QPushButton::clicked, this, [this] { Ok(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* body = new QHBoxLayout;
    body->addWidget(Tree);
    body->addWidget(Pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
}

TFrmSettings::~TFrmSettings() = default;

QWidget* TFrmSettings::BuildPage(int index) {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* heading = new QLabel(QString::fromUtf8(kEntries[index].Heading));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading->setFont(f);
    heading->setObjectName(QStringLiteral("Heading"));
    v->addWidget(heading);
    switch (index) {
    case 0: {
        CheckReminders = new QCheckBox(QStringLiteral("Check for reminders on program startup."));
        CurrencyAuthority = new QComboBox;
        CurrencyAuthority->addItems({QStringLiteral("None"), QStringLiteral("EASA (FCL.060)"),
                                     QStringLiteral("FAA (14 CFR 61.57)")});
        auto* reminders = new QVBoxLayout;
        reminders->addWidget(CheckReminders);
        reminders->addLayout(Row({new QLabel(QStringLiteral("Currency reminders:")), CurrencyAuthority}));
        v->addWidget(Group(QStringLiteral("Reminders:"), reminders));

        DecimalHours = new QRadioButton(QStringLiteral("Use Decimal hours."));
        HoursMinutes = new QRadioButton(QStringLiteral("Use Hours:Minutes"));
        auto* format = new QVBoxLayout;
        format->addWidget(DecimalHours);
        format->addWidget(HoursMinutes);
        v->addWidget(Group(QStringLiteral("Time Format:"), format));
        connect(DecimalHours, &QRadioButton::toggled, this, [this] {
            if (!loaded_)
                return;
            work_.UseDecimalHours = DecimalHours->isChecked();
            SetupIFRPage();
        });

        DecimalPlaces = Spin(0, 2);
        RecalculateButton = new QPushButton(QStringLiteral("Recalculate Times"));
        auto* places = new QVBoxLayout;
        places->addLayout(Row({new QLabel(QStringLiteral("Round decimal values to")), DecimalPlaces,
                               new QLabel(QStringLiteral("decimal(s)."))}));
        places->addWidget(RecalculateButton, 0, Qt::AlignLeft);
        v->addWidget(Group(QStringLiteral("Decimal Places:"), places));
        connect(DecimalPlaces, &QSpinBox::valueChanged, this, [this](int value) {
            if (!loaded_)
                return;
            work_.StoreDecimalDigits = value;
            SetupIFRPage();
        });
        connect(RecalculateButton, &QPushButton::clicked, this, [this] { RecalculateTimes(); });

        QuitConfirmation = new QCheckBox(QStringLiteral("Ask for confirmation before exiting the application."));
        auto* exit = new QVBoxLayout;
        exit->addWidget(QuitConfirmation);
        v->addWidget(Group(QStringLiteral("Exit:"), exit));

        // Where "Check for updates..." asks; empty: the program's own address.
        UpdateListURL = new QLineEdit;
        UpdateListURL->setPlaceholderText(QString::fromLatin1(update::kDefaultUpdateListUrl));
        UpdateListURL->setToolTip(
            QStringLiteral("The address of the version list that \"Check for updates...\" reads. Leave it empty "
                           "for Skylore's own; a plain http:// address is used only when you give it here."));
        auto* updates = new QVBoxLayout;
        updates->addWidget(UpdateListURL);
        v->addWidget(Group(QStringLiteral("Version list for updates:"), updates));
        break;
    }
    case 1: {
        DatabaseDirectory = new QLineEdit;
        BrowseDatabaseDirectory = new QPushButton(QStringLiteral("..."));
        auto* folder = new QHBoxLayout;
        folder->addWidget(DatabaseDirectory);
        folder->addWidget(BrowseDatabaseDirectory);
        v->addWidget(Group(QStringLiteral("Folder containing the locations database:"), folder));
        connect(BrowseDatabaseDirectory, &QPushButton::clicked, this, [this] {
            const QString chosen = SelectFolder(
                QStringLiteral("Please select the folder that you want to use to store the database:"),
                settings_.DatabaseDirectoryExpanded);
            if (!chosen.isEmpty()) {
                work_.DatabaseDirectory = chosen;
                DatabaseDirectory->setText(chosen);
            }
        });

        AutoOpen = new QCheckBox(QStringLiteral("Open the following database on program start:"));
        AutoOpenFile = new QLineEdit;
        BrowseAutoOpenFile = new QPushButton(QStringLiteral("..."));
        auto* auto_ = new QVBoxLayout;
        auto_->addWidget(AutoOpen);
        auto* file = new QHBoxLayout;
        file->addWidget(AutoOpenFile);
        file->addWidget(BrowseAutoOpenFile);
        auto_->addLayout(file);
        v->addWidget(Group(QStringLiteral("Auto-open:"), auto_));
        connect(BrowseAutoOpenFile, &QPushButton::clicked, this, [this] {
            const QString chosen = SelectLogFile(settings_.AutoOpenFilenameExpanded);
            if (!chosen.isEmpty()) {
                work_.AutoOpenFilename = chosen;
                AutoOpenFile->setText(chosen);
            }
        });
        break;
    }
    case 2: {
        NightBySunriseSunset = new QRadioButton(QStringLiteral("Sunrise and sunset, with the minutes below"));
        NightByCivilTwilight = new QRadioButton(
            QStringLiteral("Civil twilight (sun 6\u00B0 below the horizon), as EASA and the FAA define night"));
        MinutesBeforeSunrise = Spin(0, 1440);
        MinutesAfterSunset = Spin(0, 1440);
        MinutesHint = new QLabel(QString::fromUtf8(kMinutesHint));
        MinutesHint->setWordWrap(true);
        auto* g = new QVBoxLayout;
        g->addWidget(NightBySunriseSunset);
        g->addWidget(NightByCivilTwilight);
        g->addLayout(Row({new QLabel(QStringLiteral("A day starts")), MinutesBeforeSunrise,
                          new QLabel(QStringLiteral("minutes before sunrise."))}));
        g->addLayout(Row({new QLabel(QStringLiteral("A day ends")), MinutesAfterSunset,
                          new QLabel(QStringLiteral("minutes after sunset."))}));
        g->addWidget(MinutesHint);
        v->addWidget(Group(QStringLiteral("Daylight Period"), g));
        connect(NightByCivilTwilight, &QRadioButton::toggled, this, [this] { UpdateNightControls(); });
        break;
    }
    case 3: {
        AppearanceTabs = new QTabWidget;
        const char* tabs[] = {"Even Rows", "Odd Rows", "Selected Row"};
        QStringList families;
        for (const QString& family : QFontDatabase::families())
            if (QFontDatabase::isScalable(family))
                families << family;
        for (int t = 0; t < 3; ++t) {
            TAppearanceTab& a = Appearance[t];
            auto* tab = new QWidget;
            auto* tv = new QVBoxLayout(tab);
            a.FontName = new QComboBox;
            a.FontName->addItems(families);
            a.FontSize = Spin(6, 30);
            a.Bold = new QCheckBox(QStringLiteral("Bold"));
            a.Italic = new QCheckBox(QStringLiteral("Italic"));
            auto* font = new QFormLayout;
            font->addRow(QStringLiteral("Name:"), a.FontName);
            font->addRow(QStringLiteral("Size:"), a.FontSize);
            font->addRow(a.Bold);
            font->addRow(a.Italic);
            tv->addWidget(Group(QStringLiteral("Font:"), font));
            a.Background = new QPushButton;
            a.Text = new QPushButton;
            auto* colours = new QFormLayout;
            colours->addRow(QStringLiteral("Background:"), a.Background);
            colours->addRow(QStringLiteral("Text:"), a.Text);
            tv->addWidget(Group(QStringLiteral("Colours:"), colours));
            if (t == 0)
                tv->addWidget(new QLabel(QStringLiteral("Note: headers and footers also use this font.")));
            tv->addStretch();
            for (QPushButton* b : {a.Background, a.Text})
                connect(b, &QPushButton::clicked, this, [this, b] { ChooseColour(b); });
            AppearanceTabs->addTab(tab, QString::fromUtf8(tabs[t]));
        }
        v->addWidget(AppearanceTabs);
        ResetAppearanceButton = new QPushButton(QStringLiteral("Reset appearance"));
        ResetAppearanceButton->setToolTip(QStringLiteral("Resets the settings for appearance to the factory defaults"));
        ResetGridLayoutButton = new QPushButton(QStringLiteral("Reset Grid Layout"));
        ResetGridLayoutButton->setToolTip(QStringLiteral("Resets the layout of the grids to the factory defaults"));
        v->addLayout(Row({ResetAppearanceButton, ResetGridLayoutButton}));
        connect(ResetAppearanceButton, &QPushButton::clicked, this, [this] { ResetAppearanceClick(); });
        connect(ResetGridLayoutButton, &QPushButton::clicked, this, [this] {
            if (OnResetGridLayout)
                OnResetGridLayout();
        });
        break;
    }
    case 4: {
        DefaultP1 = new QLineEdit;
        DefaultP1->setMaxLength(100);
        DefaultP2 = new QLineEdit;
        DefaultP2->setMaxLength(100);
        DefaultFrom = new QLineEdit;
        DefaultFrom->setMaxLength(64);
        DefaultTo = new QLineEdit;
        DefaultTo->setMaxLength(64);
        auto* defaults = new QFormLayout;
        defaults->addRow(QStringLiteral("Default P&1:"), DefaultP1);
        defaults->addRow(QStringLiteral("Default P&2:"), DefaultP2);
        defaults->addRow(QStringLiteral("Departure &Airport:"), DefaultFrom);
        defaults->addRow(QStringLiteral("&Destination Airport:"), DefaultTo);
        v->addWidget(Group(QStringLiteral("Default Entries:"), defaults));
        AutoAdvance = new QCheckBox(QStringLiteral("Automatically advance to next field when a field is full."));
        AutoAdvanceNewOnly = new QCheckBox(QStringLiteral("... but only when entering a new flight."));
        AirportIdChars = Spin(0, 15);
        SkipDefaults = new QCheckBox(QStringLiteral("Skip fields for which defaults have been entered."));
        auto* advance = new QVBoxLayout;
        advance->addWidget(AutoAdvance);
        advance->addWidget(AutoAdvanceNewOnly);
        advance->addLayout(Row({new QLabel(QStringLiteral("Use")), AirportIdChars,
                                new QLabel(QStringLiteral("characters for airport ID's"))}));
        advance->addWidget(SkipDefaults);
        v->addWidget(Group(QStringLiteral("Automatic advance to next field:"), advance));
        break;
    }
    case 5: {
        AutoCopy = new QCheckBox(QStringLiteral("Copy information from previous sector"));
        SwapToFrom = new QCheckBox(QStringLiteral("Swap departure and destination airfields"));
        SwapP1P2 = new QCheckBox(QStringLiteral("Swap the names of P1 and P2"));
        CopyAircraft = new QCheckBox(QStringLiteral("Copy aircraft after a long turnaround away from base."));
        auto* sectors = new QVBoxLayout;
        for (QCheckBox* c : {AutoCopy, SwapToFrom, SwapP1P2, CopyAircraft})
            sectors->addWidget(c);
        v->addWidget(Group(QStringLiteral("When entering consecutive sectors:"), sectors));
        Homebase = new QLineEdit;
        auto* base = new QVBoxLayout;
        base->addLayout(Row({new QLabel(QStringLiteral("My homebase is:")), Homebase}));
        base->addWidget(new QLabel(QStringLiteral("Note: enter the airport code of your homebase.")));
        base->addWidget(new QLabel(QStringLiteral("You can enter multiple airports separated by a space.")));
        v->addWidget(Group(QStringLiteral("Base:"), base));
        break;
    }
    case 6: {
        TimeFieldNotes = new QLabel(
            QStringLiteral("Note: these settings are only available when\na database has been opened."));
        v->addWidget(TimeFieldNotes);
        TimeFields = new QListWidget;
        auto* fields = new QVBoxLayout;
        fields->addWidget(new QLabel(QStringLiteral("Field:")));
        fields->addWidget(TimeFields);
        SetTo = new QButtonGroup(this);
        auto* setTo = new QVBoxLayout;
        for (int i = 0; i < 5; ++i) {
            auto* r = new QRadioButton(QString::fromUtf8(kSetToTexts[i]));
            SetTo->addButton(r, i);
            setTo->addWidget(r);
        }
        ApplyHocCorrection =
            new QCheckBox(QStringLiteral("Apply the time correction associated with the selected operating capacity."));
        auto* columns = new QHBoxLayout;
        columns->addLayout(fields);
        columns->addWidget(Group(QStringLiteral("Set To:"), setTo), 1);
        auto* g = new QVBoxLayout;
        g->addLayout(columns);
        g->addWidget(ApplyHocCorrection);
        TimeFieldGroup = Group(QStringLiteral("Automatically fill time fields as follows:"), g);
        v->addWidget(TimeFieldGroup);
        connect(TimeFields, &QListWidget::currentRowChanged, this, [this](int row) { SelectTimeField(row); });
        connect(SetTo, &QButtonGroup::idClicked, this, [this](int id) {
            const int row = TimeFields->currentRow();
            if (!loadingRule_ && row >= 0 && row < static_cast<int>(rules_.size()))
                rules_[static_cast<std::size_t>(row)].CopyTimeFrom = id;
        });
        connect(ApplyHocCorrection, &QCheckBox::toggled, this, [this](bool on) {
            const int row = TimeFields->currentRow();
            if (!loadingRule_ && row >= 0 && row < static_cast<int>(rules_.size()))
                rules_[static_cast<std::size_t>(row)].ApplyHocCorrection = on;
        });
        break;
    }
    case 7: {
        IfrByRatio = new QRadioButton(QStringLiteral("Set the IFR time to a ratio of the total block time:"));
        IfrByFixedAmount = new QRadioButton(QStringLiteral("Set the IFR time to the total time minus a fixed value."));
        IfrRatio = new QDoubleSpinBox;
        IfrRatio->setRange(0.0, 1.0);
        IfrRatio->setSingleStep(0.01);
        IfrRatio->setDecimals(2);
        IfrSubtract = new QDoubleSpinBox;
        IfrSubtractUnit = new QLabel;
        auto* g = new QVBoxLayout;
        g->addWidget(new QLabel(QStringLiteral("Calculate IFR time from total block time as follows:")));
        g->addWidget(IfrByRatio);
        g->addLayout(Row({new QLabel(QStringLiteral("Ratio:")), IfrRatio}));
        g->addWidget(IfrByFixedAmount);
        g->addLayout(Row({new QLabel(QStringLiteral("Subtract")), IfrSubtract, IfrSubtractUnit}));
        v->addWidget(Group(QStringLiteral("IFR Time"), g));
        connect(IfrByRatio, &QRadioButton::toggled, this, [this] {
            if (!loaded_)
                return;
            work_.IFRToDurationByRatio = IfrByRatio->isChecked();
            work_.IFRToDurationByFixedAmount = IfrByFixedAmount->isChecked();
        });
        connect(IfrRatio, &QDoubleSpinBox::valueChanged, this, [this](double value) {
            if (loaded_)
                work_.IFRToDurationRatio = value;
        });
        connect(IfrSubtract, &QDoubleSpinBox::valueChanged, this, [this](double value) {
            if (loaded_)
                SetIFRSubtraction(work_, value);
        });
        break;
    }
    case 8: {
        SmartSectors = new QCheckBox(QStringLiteral("Use smart Route Suggestions"));
        SmartSectorsUseN = new QCheckBox(QStringLiteral("Only suggest routes where N is greater than:"));
        SmartSectorMinN = Spin(0, 1000);
        RebuildRouteButton = new QPushButton(QStringLiteral("Rebuild route table"));
        auto* g = new QVBoxLayout;
        g->addWidget(SmartSectors);
        g->addLayout(Row({SmartSectorsUseN, SmartSectorMinN}));
        g->addWidget(RebuildRouteButton, 0, Qt::AlignLeft);
        v->addWidget(Group(QStringLiteral("Route Suggestions"), g));
        connect(RebuildRouteButton, &QPushButton::clicked, this, [this] { RebuildRoutes(); });
        break;
    }
    case 9:
        JobsPage = new backup::TBackupJobsPage(prompt_, work_.BackupJobList);
        v->addWidget(JobsPage);
        break;
    case 10:
        Local = BuildFolderPage(page, QString());
        break;
    case 11:
        Removable = BuildFolderPage(page, QString());
        break;
    case 12:
        FtpPage = new backup::TFtpSettingsPage(prompt_, work_);
        FtpPage->ChunkKb->setRange(kChunkMin, kChunkMax);
        v->addWidget(FtpPage);
        break;
    default:
        break;
    }
    v->addStretch();
    return page;
}

TBackupFolderPage TFrmSettings::BuildFolderPage(QWidget* page, const QString&) {
    TBackupFolderPage p;
    auto* v = static_cast<QVBoxLayout*>(page->layout());
    p.Folder = new QLineEdit;
    p.Folder->setMaxLength(255);
    p.Browse = new QPushButton(QStringLiteral("..."));
    v->addWidget(new QLabel(QStringLiteral("Save backups in the following location:")));
    auto* folder = new QHBoxLayout;
    folder->addWidget(p.Folder);
    folder->addWidget(p.Browse);
    v->addLayout(folder);
    p.Compress = new QCheckBox(QStringLiteral("Compress backups to save diskspace"));
    v->addWidget(p.Compress);
    p.Split = new QCheckBox(QStringLiteral("Split the backup in"));
    p.ChunkKb = Spin(kChunkMin, kChunkMax);
    v->addLayout(Row({p.Split, p.ChunkKb, new QLabel(QStringLiteral("Kb chunks."))}));
    const bool local = Local.Folder == nullptr;
    QLineEdit* edit = p.Folder;
    connect(p.Browse, &QPushButton::clicked, this, [this, edit, local] {
        QString& stored = local ? work_.BU_LocalBackupDir : work_.BU_RemoveableMediaBackupDir;
        const QString chosen = SelectFolder(
            QStringLiteral("Please select the drive and / or folder that you want to use for backups:"), stored);
        if (!chosen.isEmpty()) {
            stored = chosen.left(255);
            edit->setText(stored);
        }
    });
    return p;
}

void TFrmSettings::Prepare(const QStringList& timeFieldCaptions) {
    loaded_ = false;
    work_ = settings_;
    const bool open = dm_.DatabaseOpen;
    rules_ = open ? ReadTimeFieldRules(dm_) : std::vector<TTimeFieldRule>{};
    TimeFieldGroup->setVisible(open);
    RecalculateButton->setEnabled(open);
    ResetGridLayoutButton->setEnabled(open);
    RebuildRouteButton->setEnabled(open);
    {
        const QSignalBlocker block(TimeFields);
        TimeFields->clear();
        TimeFields->addItems(timeFieldCaptions);
    }
    LoadControls();
    JobsPage->FillJobList();
    if (open && TimeFields->count() > 0)
        TimeFields->setCurrentRow(0);
    SelectTimeField(TimeFields->currentRow());
    Tree->setCurrentItem(TreeEntry(0));
    ShowPage(0);
    loaded_ = true;
}

int TFrmSettings::Execute(const QStringList& timeFieldCaptions) {
    Prepare(timeFieldCaptions);
    return exec();
}

QTreeWidgetItem* TFrmSettings::TreeEntry(int index) const {
    QTreeWidgetItemIterator it(Tree);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == index)
            return *it;
    return nullptr;
}

bool TFrmSettings::ShowPage(int index) {
    if (index < 0 || index >= Pages->count()) {
        prompt_.ShowMessage(MessageKind::Plain, QString::fromUtf8(prefsmsg::PageError).arg(index));
        return false;
    }
    Pages->setCurrentIndex(index);
    return true;
}

int TFrmSettings::CurrentPage() const {
    return Pages->currentIndex();
}

void TFrmSettings::LoadControls() {
    const TSettings& s = work_;
    CheckReminders->setChecked(s.CheckRemindersOnStartup);
    CurrencyAuthority->setCurrentIndex(std::clamp(s.CurrencyAuthority, 0, 2));
    DecimalHours->setChecked(s.UseDecimalHours);
    HoursMinutes->setChecked(!s.UseDecimalHours);
    DecimalPlaces->setValue(s.StoreDecimalDigits);
    QuitConfirmation->setChecked(s.AppQuitConfirmation);
    UpdateListURL->setText(s.UpdateListURL);

    DatabaseDirectory->setText(s.DatabaseDirectory);
    AutoOpen->setChecked(s.AutoOpen);
    AutoOpenFile->setText(s.AutoOpenFilename);

    (s.NightDefinition == 1 ? NightByCivilTwilight : NightBySunriseSunset)->setChecked(true);
    MinutesBeforeSunrise->setValue(s.DayMinutesBeforeSunrise);
    MinutesAfterSunset->setValue(s.DayMinutesAfterSunset);
    UpdateNightControls();

    LoadAppearance();

    DefaultP1->setText(s.DefaultP1);
    DefaultP2->setText(s.DefaultP2);
    DefaultFrom->setText(s.DefaultFrom);
    DefaultTo->setText(s.DefaultTo);
    AutoAdvance->setChecked(s.AutoAdvanceToNextField);
    AutoAdvanceNewOnly->setChecked(s.AutoAdvanceOnlyWhenEnteringNewRecord);
    AirportIdChars->setValue(s.AirportIDFieldCapacity);
    SkipDefaults->setChecked(s.SkipFieldWhenDefaultPresent);

    AutoCopy->setChecked(s.AutoCopy);
    SwapToFrom->setChecked(s.SwapToFrom);
    SwapP1P2->setChecked(s.SwapP1P2);
    CopyAircraft->setChecked(s.CopyAircraftAfterLongTurnaround);
    Homebase->setText(s.AirportHomebase);

    SetupIFRPage();

    SmartSectors->setChecked(s.SmartSectors);
    SmartSectorsUseN->setChecked(s.SmartSectorsUseN);
    SmartSectorMinN->setValue(s.SmartSectorMinN);

    const std::pair<TBackupFolderPage*, std::tuple<const QString&, bool, bool, int>> folders[] = {
        {&Local, {s.BU_LocalBackupDir, s.BU_LocalCompress, s.BU_LocalSplit, s.BU_LocalChunkSize}},
        {&Removable,
         {s.BU_RemoveableMediaBackupDir, s.BU_RemoveableMediaCompress, s.BU_RemoveableMediaSplit,
          s.BU_RemoveableMediaChunkSize}},
    };
    for (const auto& [p, values] : folders) {
        p->Folder->setText(std::get<0>(values));
        p->Compress->setChecked(std::get<1>(values));
        p->Split->setChecked(std::get<2>(values));
        p->ChunkKb->setValue(std::get<3>(values));
    }
    FtpPage->LoadFromSettings();
}

void TFrmSettings::LoadAppearance() {
    const TSettings& s = work_;
    struct Style {
        const QString& Name;
        int Size;
        bool Bold, Italic;
        int Background, Text;
    };
    const Style styles[3] = {
        {s.GridStyleFontNameEven, s.GridStyleFontSizeEven, s.GridStyleFontBoldEven, s.GridStyleFontItalicEven,
         s.GridStyleBackgroundColorEven, s.GridStyleTextColorEven},
        {s.GridStyleFontNameOdd, s.GridStyleFontSizeOdd, s.GridStyleFontBoldOdd, s.GridStyleFontItalicOdd,
         s.GridStyleBackgroundColorOdd, s.GridStyleTextColorOdd},
        {s.GridStyleFontNameSelected, s.GridStyleFontSizeSelected, s.GridStyleFontBoldSelected,
         s.GridStyleFontItalicSelected, s.GridStyleBackgroundColorSelected, s.GridStyleTextColorSelected},
    };
    for (int t = 0; t < 3; ++t) {
        TAppearanceTab& a = Appearance[t];
        SetFontName(a.FontName, styles[t].Name);
        a.FontSize->setValue(styles[t].Size);
        a.Bold->setChecked(styles[t].Bold);
        a.Italic->setChecked(styles[t].Italic);
        ShowColour(a.Background, styles[t].Background);
        ShowColour(a.Text, styles[t].Text);
    }
}

void TFrmSettings::SaveControls() {
    TSettings& s = work_;
    s.CheckRemindersOnStartup = CheckReminders->isChecked();
    s.CurrencyAuthority = CurrencyAuthority->currentIndex();
    s.UseDecimalHours = DecimalHours->isChecked();
    s.StoreDecimalDigits = DecimalPlaces->value();
    s.AppQuitConfirmation = QuitConfirmation->isChecked();
    s.UpdateListURL = UpdateListURL->text().trimmed();

    s.DatabaseDirectory = DatabaseDirectory->text();
    s.AutoOpen = AutoOpen->isChecked();
    s.AutoOpenFilename = AutoOpenFile->text();

    s.NightDefinition = NightByCivilTwilight->isChecked() ? 1 : 0;
    s.DayMinutesBeforeSunrise = MinutesBeforeSunrise->value();
    s.DayMinutesAfterSunset = MinutesAfterSunset->value();

    struct Style {
        QString& Name;
        int& Size;
        bool &Bold, &Italic;
        int &Background, &Text;
    };
    Style styles[3] = {
        {s.GridStyleFontNameEven, s.GridStyleFontSizeEven, s.GridStyleFontBoldEven, s.GridStyleFontItalicEven,
         s.GridStyleBackgroundColorEven, s.GridStyleTextColorEven},
        {s.GridStyleFontNameOdd, s.GridStyleFontSizeOdd, s.GridStyleFontBoldOdd, s.GridStyleFontItalicOdd,
         s.GridStyleBackgroundColorOdd, s.GridStyleTextColorOdd},
        {s.GridStyleFontNameSelected, s.GridStyleFontSizeSelected, s.GridStyleFontBoldSelected,
         s.GridStyleFontItalicSelected, s.GridStyleBackgroundColorSelected, s.GridStyleTextColorSelected},
    };
    for (int t = 0; t < 3; ++t) {
        const TAppearanceTab& a = Appearance[t];
        styles[t].Name = a.FontName->currentText();
        styles[t].Size = a.FontSize->value();
        styles[t].Bold = a.Bold->isChecked();
        styles[t].Italic = a.Italic->isChecked();
        styles[t].Background = a.Background->property("colour").toInt();
        styles[t].Text = a.Text->property("colour").toInt();
    }

    s.DefaultP1 = DefaultP1->text();
    s.DefaultP2 = DefaultP2->text();
    s.DefaultFrom = DefaultFrom->text();
    s.DefaultTo = DefaultTo->text();
    s.AutoAdvanceToNextField = AutoAdvance->isChecked();
    s.AutoAdvanceOnlyWhenEnteringNewRecord = AutoAdvanceNewOnly->isChecked();
    s.AirportIDFieldCapacity = AirportIdChars->value();
    s.SkipFieldWhenDefaultPresent = SkipDefaults->isChecked();

    s.AutoCopy = AutoCopy->isChecked();
    s.SwapToFrom = SwapToFrom->isChecked();
    s.SwapP1P2 = SwapP1P2->isChecked();
    s.CopyAircraftAfterLongTurnaround = CopyAircraft->isChecked();
    s.AirportHomebase = Homebase->text();

    s.SmartSectors = SmartSectors->isChecked();
    s.SmartSectorsUseN = SmartSectorsUseN->isChecked();
    s.SmartSectorMinN = SmartSectorMinN->value();

    s.BU_LocalBackupDir = Local.Folder->text();
    s.BU_LocalCompress = Local.Compress->isChecked();
    s.BU_LocalSplit = Local.Split->isChecked();
    s.BU_LocalChunkSize = Local.ChunkKb->value();
    s.BU_RemoveableMediaBackupDir = Removable.Folder->text();
    s.BU_RemoveableMediaCompress = Removable.Compress->isChecked();
    s.BU_RemoveableMediaSplit = Removable.Split->isChecked();
    s.BU_RemoveableMediaChunkSize = Removable.ChunkKb->value();
    FtpPage->SaveToSettings();
}

void TFrmSettings::SetupIFRPage() {
    const bool wasLoaded = loaded_;
    loaded_ = false;
    const TSettings& s = work_;
    IfrByRatio->setAutoExclusive(false);
    IfrByFixedAmount->setAutoExclusive(false);
    IfrByRatio->setChecked(s.IFRToDurationByRatio);
    IfrByFixedAmount->setChecked(s.IFRToDurationByFixedAmount);
    IfrByRatio->setAutoExclusive(true);
    IfrByFixedAmount->setAutoExclusive(true);
    IfrRatio->setValue(s.IFRToDurationRatio);
    if (s.UseDecimalHours) {
        IfrSubtract->setDecimals(2);
        IfrSubtract->setRange(0.0, 1.0);
        IfrSubtract->setSingleStep(s.StoreDecimalDigits >= 2 ? 0.01 : s.StoreDecimalDigits == 1 ? 0.1 : 1.0);
        IfrSubtractUnit->setText(QStringLiteral("hours from the total time"));
    } else {
        IfrSubtract->setDecimals(0);
        IfrSubtract->setRange(0.0, 60.0);
        IfrSubtract->setSingleStep(1.0);
        IfrSubtractUnit->setText(QStringLiteral("minutes from the total time"));
    }
    IfrSubtract->setValue(IFRSubtractionShown(s));
    loaded_ = wasLoaded;
}

void TFrmSettings::UpdateNightControls() {
    const bool civil = NightByCivilTwilight->isChecked();
    MinutesBeforeSunrise->setEnabled(!civil);
    MinutesAfterSunset->setEnabled(!civil);
    MinutesHint->setVisible(civil);
    const QString tip = civil ? QString::fromUtf8(kMinutesHint) : QString();
    MinutesBeforeSunrise->setToolTip(tip);
    MinutesAfterSunset->setToolTip(tip);
}

void TFrmSettings::ShowColour(QPushButton* button, int colour) {
    button->setProperty("colour", colour);
    const QColor c = FromStored(colour);
    button->setText(c.name());
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                              .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

void TFrmSettings::ChooseColour(QPushButton* button) {
    if (const auto chosen = SelectColour(button->property("colour").toInt()))
        ShowColour(button, *chosen);
}

void TFrmSettings::SelectTimeField(int row) {
    const bool valid = row >= 0 && row < static_cast<int>(rules_.size());
    loadingRule_ = true;
    for (QAbstractButton* b : SetTo->buttons())
        b->setEnabled(valid);
    ApplyHocCorrection->setEnabled(valid);
    if (valid) {
        const TTimeFieldRule& r = rules_[static_cast<std::size_t>(row)];
        if (QAbstractButton* b = SetTo->button(r.CopyTimeFrom))
            b->setChecked(true);
        ApplyHocCorrection->setChecked(r.ApplyHocCorrection);
    }
    loadingRule_ = false;
}

void TFrmSettings::ResetAppearanceClick() {
    ResetAppearance(work_);
    LoadAppearance();
}

void TFrmSettings::RecalculateTimes() {
    if (!dm_.DatabaseOpen)
        return;
    // What is in force, not what the dialog shows.
    ApplyDaylightSettings(calc_, settings_);
    calc_.SetDecimalDigits(settings_.StoreDecimalDigits);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RecalculateAllFlights(dm_, calc_, settings_, prompt_);
    QApplication::restoreOverrideCursor();
}

void TFrmSettings::RebuildRoutes() {
    if (dm_.DatabaseOpen)
        RebuildRouteTable(dm_, prompt_);
}

void TFrmSettings::Ok() {
    SaveControls();
    if (dm_.DatabaseOpen && rules_ != ReadTimeFieldRules(dm_)) {
        QString error;
        if (!WriteTimeFieldRules(dm_, rules_, &error)) {
            prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(prefsmsg::SaveFailed).arg(error));
            return;
        }
    }
    const int nightBefore = settings_.NightDefinition;
    AdoptPreferences(settings_, work_);
    if (store_ && !SaveSettings(settings_, *store_))
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(prefsmsg::SaveFailed).arg(store_->LastError()));
    ApplyDaylightSettings(calc_, settings_);
    calc_.SetDecimalDigits(settings_.StoreDecimalDigits);
    accept();
    if (settings_.NightDefinition != nightBefore && dm_.DatabaseOpen &&
        prompt_.AskYesNo(QString::fromUtf8(prefsmsg::NightRuleChanged))) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const TRecalculation r = RecalculateAllFlights(dm_, calc_, settings_, prompt_);
        QApplication::restoreOverrideCursor();
        if (r.Succeeded)
            prompt_.ShowMessage(MessageKind::Information,
                                QString::fromUtf8(prefsmsg::FlightsRecalculated).arg(r.Changed).arg(r.Total));
    }
}

} // namespace skylore
