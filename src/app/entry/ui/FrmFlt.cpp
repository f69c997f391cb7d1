#include "FrmFlt.h"

#include "DM.h"
#include "LocaleFormat.h"
#include "MemTables.h"
#include "Prompt.h"
#include "RecordEditors.h"
#include "RefEditors.h"
#include "FrmLocations.h"
#include "Settings.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skylore {

namespace {

constexpr int kMaxCount = 10000;
constexpr int kCrewNameLength = 25;
constexpr int kAirportTextLength = 15;

QDate ToQDate(double serial) {
    const CalendarDate d = DecodeDate(serial);
    return QDate(d.year, d.month, d.day);
}

double FromQDate(const QDate& date) {
    return EncodeDate(date.year(), date.month(), date.day());
}

double FromQTime(const QTime& time) {
    return EncodeTime(time.hour(), time.minute());
}

QTime ToQTime(double value) {
    const int minutes = static_cast<int>(std::lround((value - std::floor(value)) * 1440.0)) % 1440;
    return QTime(minutes / 60, minutes % 60);
}

QSpinBox* CountBox() {
    auto* box = new QSpinBox;
    box->setRange(0, kMaxCount);
    return box;
}

QToolButton* Ellipsis(const QString& hint) {
    auto* b = new QToolButton;
    b->setText(QStringLiteral("..."));
    b->setToolTip(hint);
    return b;
}

// Puts a combo box on the item with this key (none: no item).
void SelectKey(QComboBox* box, std::int32_t key) {
    const int index = box->findData(key);
    box->setCurrentIndex(index);
}

std::int32_t KeyOf(const QComboBox* box) {
    const QVariant v = box->currentData();
    return v.isValid() ? v.toInt() : 0;
}

} // namespace

TFrmFlt::TFrmFlt(TDataModule1& dm, TSettings& settings, TTimeCalc& calc, Prompt& prompt, TRecordEditors& editors,
                 QWidget* parent)
    : QDialog(parent), dm_(dm), settings_(settings), prompt_(prompt), editors_(editors),
      entry_(dm, settings, calc, prompt) {
    setObjectName(QStringLiteral("FrmFlt"));
    RunAircraftEditor = [](TFrmAircraft& editor) { return editor.exec() == QDialog::Accepted; };
    RunLocationsEditor = [](TFrmLocations& editor) { return editor.exec() == QDialog::Accepted; };
    ChooseAttachmentFiles = [this] { return QFileDialog::getOpenFileNames(this, QStringLiteral("Add...")); };
    ChooseSaveFile = [this](const QString& name) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save as..."), QDir::home().filePath(name), QString(),
                                            nullptr, QFileDialog::DontConfirmOverwrite);
    };
    ExecRouteMenu = [](QMenu& menu, const QPoint& global) { return menu.exec(global); };
    entry_.AddAircraft = [this](const QString& registration) { return AddUnknownAircraft(registration); };

    Pages = new QTabWidget;
    auto* general = new QWidget;
    auto* additional = new QWidget;
    BuildGeneralPage(general);
    BuildAdditionalPage(additional);
    Pages->addTab(general, QStringLiteral("General"));
    Pages->addTab(additional, QStringLiteral("Additional"));

    BtnOk = new QPushButton(QStringLiteral("&Ok"));
    BtnOk->setDefault(true);
    BtnNewFlight = new QPushButton(QStringLiteral("&New Flight"));
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnNewFlight);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(buttons);

    fields_ = {{TEntryField::Date, EditDate},
               {TEntryField::Aircraft, ComboAircraft},
               {TEntryField::Capacity, ComboCapacity},
               {TEntryField::P1, ComboP1},
               {TEntryField::P2, ComboP2},
               {TEntryField::From, EditFrom},
               {TEntryField::To, EditTo},
               {TEntryField::Off, EditOff},
               {TEntryField::On, EditOn},
               {TEntryField::DayTakeOffs, SpinDayTakeOffs},
               {TEntryField::NightTakeOffs, SpinNightTakeOffs},
               {TEntryField::App1Type, ComboApp1Type},
               {TEntryField::App1Count, SpinApp1Count},
               {TEntryField::App2Type, ComboApp2Type},
               {TEntryField::App2Count, SpinApp2Count},
               {TEntryField::DayLandings, SpinDayLandings},
               {TEntryField::NightLandings, SpinNightLandings},
               {TEntryField::AutoLand, CheckAutoland},
               {TEntryField::Category, ComboCategory},
               {TEntryField::TimeField1, EditUserTime[0]}};
    // The keys of the fields the automatic advance counts digits in.
    for (QWidget* w : {static_cast<QWidget*>(EditDate), static_cast<QWidget*>(EditOff),
                       static_cast<QWidget*>(EditOn), static_cast<QWidget*>(SpinDayTakeOffs),
                       static_cast<QWidget*>(SpinNightTakeOffs), static_cast<QWidget*>(SpinApp1Count),
                       static_cast<QWidget*>(SpinApp2Count), static_cast<QWidget*>(SpinDayLandings),
                       static_cast<QWidget*>(SpinNightLandings)}) {
        w->installEventFilter(this);
    }
    GroupRoute->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QLineEdit* e : {EditFrom, EditTo})
        e->setContextMenuPolicy(Qt::NoContextMenu);
    connect(GroupRoute, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OpenRouteMenu(GroupRoute->mapToGlobal(pos)); });
    Connect();
    SetInputMasks();
    resize(640, 560);
}

TFrmFlt::~TFrmFlt() = default;

// ---------------------------------------------------------------------------
// Layout

void TFrmFlt::BuildGeneralPage(QWidget* page) {
    EditDate = new QDateEdit;
    EditDate->setCalendarPopup(true);
    EditDate->setDisplayFormat(CurrentLocaleFormat().ShortDateFormat);
    EditDate->setToolTip(QStringLiteral("Date on which flight began. Click arrow for calendar"));
    ComboAircraft = new QComboBox;
    ComboAircraft->setEditable(true);
    ComboAircraft->setInsertPolicy(QComboBox::NoInsert);
    ComboAircraft->setToolTip(QStringLiteral("Aircraft Registration."));
    ComboAircraft->lineEdit()->setMaxLength(10);
    BtnAircraft = Ellipsis(QStringLiteral("Go to Aircraft database"));
    ComboCapacity = new QComboBox;
    ComboCapacity->setToolTip(QStringLiteral("Select capacity"));
    ComboP1 = new QComboBox;
    ComboP2 = new QComboBox;
    for (QComboBox* c : {ComboP1, ComboP2}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(kCrewNameLength);
    }
    ComboP1->setToolTip(QStringLiteral("Pilot in command"));
    ComboP2->setToolTip(QStringLiteral("Co-pilot or student"));
    EditFrom = new QLineEdit;
    EditTo = new QLineEdit;
    EditFrom->setMaxLength(kAirportTextLength);
    EditTo->setMaxLength(kAirportTextLength);
    BtnFrom = Ellipsis(QString());
    BtnTo = Ellipsis(QString());
    EditOff = new QTimeEdit;
    EditOn = new QTimeEdit;
    for (QTimeEdit* t : {EditOff, EditOn})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    EditOff->setToolTip(QStringLiteral("Off-blocks time"));
    EditOn->setToolTip(QStringLiteral("On-blocks time"));
    EditTotal = new QLineEdit;
    EditDay = new QLineEdit;
    EditNight = new QLineEdit;
    EditIFR = new QLineEdit;
    EditTotal->setToolTip(QStringLiteral("Total duration of flight"));
    EditDay->setToolTip(QStringLiteral("Flighttime during day"));
    EditNight->setToolTip(QStringLiteral("Flighttime during night"));
    EditIFR->setToolTip(QStringLiteral("Flighttime under IFR rules"));
    SpinDayTakeOffs = CountBox();
    SpinNightTakeOffs = CountBox();
    ComboApp1Type = new QComboBox;
    ComboApp2Type = new QComboBox;
    SpinApp1Count = CountBox();
    SpinApp2Count = CountBox();
    SpinDayLandings = CountBox();
    SpinNightLandings = CountBox();
    CheckAutoland = new QCheckBox;
    ComboCategory = new QComboBox;
    ComboCategory->setToolTip(QStringLiteral("Category of flight"));
    EditRemarks = new QPlainTextEdit;
    EditRemarks->setTabChangesFocus(true);

    auto labelled = [](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        return label;
    };
    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : widgets)
            h->addWidget(w);
        h->addStretch();
        return h;
    };

    auto* top = new QFormLayout;
    top->addRow(labelled(QStringLiteral("Date of Flight:"), EditDate), EditDate);
    top->addRow(labelled(QStringLiteral("Aircraft:"), ComboAircraft), row({ComboAircraft, BtnAircraft}));
    top->addRow(labelled(QStringLiteral("Operating Capacity:"), ComboCapacity), ComboCapacity);

    auto* crew = new QGroupBox(QStringLiteral("Crew:"));
    auto* crewForm = new QFormLayout(crew);
    crewForm->addRow(labelled(QStringLiteral("P1:"), ComboP1), ComboP1);
    crewForm->addRow(labelled(QStringLiteral("P2:"), ComboP2), ComboP2);

    GroupRoute = new QGroupBox(QStringLiteral("From / To:"));
    auto* routeForm = new QFormLayout(GroupRoute);
    routeForm->addRow(labelled(QStringLiteral("From:"), EditFrom), row({EditFrom, BtnFrom}));
    routeForm->addRow(labelled(QStringLiteral("To:"), EditTo), row({EditTo, BtnTo}));

    auto* blocks = new QGroupBox(QStringLiteral("Block Times:"));
    auto* blockForm = new QFormLayout(blocks);
    blockForm->addRow(labelled(QStringLiteral("Off:"), EditOff), EditOff);
    blockForm->addRow(labelled(QStringLiteral("On:"), EditOn), EditOn);

    auto* durations = new QGroupBox(QStringLiteral("Durations:"));
    auto* durationForm = new QFormLayout(durations);
    durationForm->addRow(labelled(QStringLiteral("Total:"), EditTotal), EditTotal);
    durationForm->addRow(labelled(QStringLiteral("Day:"), EditDay), EditDay);
    durationForm->addRow(labelled(QStringLiteral("Night:"), EditNight), EditNight);
    durationForm->addRow(labelled(QStringLiteral("IFR:"), EditIFR), EditIFR);

    auto* takeOffs = new QGroupBox(QStringLiteral("Take-offs:"));
    auto* takeOffForm = new QFormLayout(takeOffs);
    takeOffForm->addRow(labelled(QStringLiteral("Day:"), SpinDayTakeOffs), SpinDayTakeOffs);
    takeOffForm->addRow(labelled(QStringLiteral("Night:"), SpinNightTakeOffs), SpinNightTakeOffs);

    auto* approaches = new QGroupBox(QStringLiteral("Approaches:"));
    auto* approachGrid = new QGridLayout(approaches);
    approachGrid->addWidget(ComboApp1Type, 0, 0);
    approachGrid->addWidget(SpinApp1Count, 0, 1);
    approachGrid->addWidget(ComboApp2Type, 1, 0);
    approachGrid->addWidget(SpinApp2Count, 1, 1);

    auto* landings = new QGroupBox(QStringLiteral("Landings:"));
    auto* landingForm = new QFormLayout(landings);
    landingForm->addRow(labelled(QStringLiteral("Day:"), SpinDayLandings), SpinDayLandings);
    landingForm->addRow(labelled(QStringLiteral("Night:"), SpinNightLandings), SpinNightLandings);
    landingForm->addRow(labelled(QStringLiteral("Autoland:"), CheckAutoland), CheckAutoland);

    auto* bottom = new QFormLayout;
    bottom->addRow(labelled(QStringLiteral("Category:"), ComboCategory), ComboCategory);
    bottom->addRow(labelled(QStringLiteral("Remarks"), EditRemarks), EditRemarks);

    auto* grid = new QGridLayout;
    grid->addWidget(crew, 0, 0);
    grid->addWidget(GroupRoute, 0, 1);
    grid->addWidget(blocks, 1, 0);
    grid->addWidget(durations, 1, 1);
    grid->addWidget(takeOffs, 2, 0);
    grid->addWidget(approaches, 2, 1);
    grid->addWidget(landings, 3, 0);

    auto* v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addLayout(grid);
    v->addLayout(bottom);
}

void TFrmFlt::BuildAdditionalPage(QWidget* page) {
    auto* times = new QGroupBox(QStringLiteral("Time Fields:"));
    auto* timeForm = new QFormLayout(times);
    auto* bools = new QGroupBox(QStringLiteral("Y/N Fields:"));
    auto* boolBox = new QVBoxLayout(bools);
    auto* ints = new QGroupBox(QStringLiteral("Integer Fields:"));
    auto* intForm = new QFormLayout(ints);
    auto* numbers = new QGroupBox(QStringLiteral("Number fields:"));
    auto* numberForm = new QFormLayout(numbers);
    for (std::size_t i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        EditUserTime[i] = new QLineEdit;
        LabelUserTime[i] = new QLabel(QStringLiteral("User") + n);
        LabelUserTime[i]->setBuddy(EditUserTime[i]);
        timeForm->addRow(LabelUserTime[i], EditUserTime[i]);
        CheckUserBool[i] = new QCheckBox(QStringLiteral("Y/N ") + n);
        boolBox->addWidget(CheckUserBool[i]);
        SpinUserInt[i] = new QSpinBox;
        SpinUserInt[i]->setRange(0, 2147483647);
        LabelUserInt[i] = new QLabel(QStringLiteral("Integer ") + n);
        LabelUserInt[i]->setBuddy(SpinUserInt[i]);
        intForm->addRow(LabelUserInt[i], SpinUserInt[i]);
        SpinUserNumber[i] = new QDoubleSpinBox;
        SpinUserNumber[i]->setRange(-1e9, 1e9);
        SpinUserNumber[i]->setDecimals(4);
        LabelUserNumber[i] = new QLabel(n);
        LabelUserNumber[i]->setBuddy(SpinUserNumber[i]);
        numberForm->addRow(LabelUserNumber[i], SpinUserNumber[i]);
    }

    auto* attachments = new QGroupBox(QStringLiteral("Attachments:"));
    ListAttachments = new QListWidget;
    BtnAttachAdd = new QPushButton(QStringLiteral("Add..."));
    BtnAttachDelete = new QPushButton(QStringLiteral("Delete"));
    BtnAttachSave = new QPushButton(QStringLiteral("Save as..."));
    BtnAttachDelete->setEnabled(false);
    BtnAttachSave->setEnabled(false);
    auto* attachButtons = new QVBoxLayout;
    attachButtons->addWidget(BtnAttachAdd);
    attachButtons->addWidget(BtnAttachDelete);
    attachButtons->addWidget(BtnAttachSave);
    attachButtons->addStretch();
    auto* attachLayout = new QHBoxLayout(attachments);
    attachLayout->addLayout(attachButtons);
    attachLayout->addWidget(ListAttachments);

    auto* distance = new QGroupBox(QStringLiteral("Distance:"));
    SpinDistance = new QSpinBox;
    SpinDistance->setRange(0, 2147483647);
    auto* distanceLayout = new QHBoxLayout(distance);
    distanceLayout->addWidget(SpinDistance);
    distanceLayout->addWidget(new QLabel(QStringLiteral("Nm")));
    distanceLayout->addStretch();

    auto* grid = new QGridLayout(page);
    grid->addWidget(times, 0, 0);
    grid->addWidget(bools, 0, 1);
    grid->addWidget(ints, 1, 0);
    grid->addWidget(numbers, 1, 1);
    grid->addWidget(attachments, 2, 0, 1, 2);
    grid->addWidget(distance, 3, 0);
}

void TFrmFlt::SetUserCaptions(const TUserCaptions& captions) {
    for (std::size_t i = 0; i < 4; ++i) {
        LabelUserTime[i]->setText(captions.Time[i]);
        CheckUserBool[i]->setText(captions.Bool[i]);
        LabelUserInt[i]->setText(captions.Int[i]);
        LabelUserNumber[i]->setText(captions.Number[i]);
    }
}

void TFrmFlt::SetInputMasks() {
    QString pattern = QStringLiteral("\\d{0,4}:[0-5]\\d");
    if (settings_.UseDecimalHours) {
        switch (settings_.StoreDecimalDigits) {
        case 0: pattern = QStringLiteral("[0-9]*"); break;
        case 1: pattern = QStringLiteral("[0-9]*.[0-9]?"); break;
        default: pattern = QStringLiteral("[0-9]*.[0-9][0-9]?"); break;
        }
    }
    const QRegularExpression expression(pattern);
    for (QLineEdit* e : {EditTotal, EditDay, EditNight, EditIFR, EditUserTime[0], EditUserTime[1], EditUserTime[2],
                         EditUserTime[3]}) {
        delete e->validator();
        e->setValidator(new QRegularExpressionValidator(expression, e));
    }
}

// ---------------------------------------------------------------------------
// Reactions

bool TFrmFlt::Guarded(const std::function<void()>& reaction) {
    try {
        reaction();
        return true;
    } catch (const std::exception& e) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
        return false;
    }
}

void TFrmFlt::Connect() {
    connect(EditDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!ready_)
            return;
        Guarded([&] { entry_.DateChanged(FromQDate(date)); });
        ShowCounts();
        ShowTimes();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });

    connect(ComboAircraft, &QComboBox::editTextChanged, this, [this](const QString& text) { AircraftTextChanged(text); });
    connect(BtnAircraft, &QToolButton::clicked, this, [this] { AircraftEllipsis(); });
    connect(ComboCapacity, &QComboBox::currentIndexChanged, this, [this] {
        if (!ready_)
            return;
        Guarded([&] { entry_.SetCapacity(KeyOf(ComboCapacity)); });
        ShowTimes();
    });
    connect(ComboP1, &QComboBox::activated, this, [this] {
        if (ready_)
            entry_.SetPilot(TCrewSeat::P1, KeyOf(ComboP1));
    });
    connect(ComboP2, &QComboBox::activated, this, [this] {
        if (ready_)
            entry_.SetPilot(TCrewSeat::P2, KeyOf(ComboP2));
    });
    connect(ComboP1->lineEdit(), &QLineEdit::editingFinished, this, [this] { PilotLeft(TCrewSeat::P1); });
    connect(ComboP2->lineEdit(), &QLineEdit::editingFinished, this, [this] { PilotLeft(TCrewSeat::P2); });

    for (auto [edit, end] : {std::pair{EditFrom, TRouteEnd::Departure}, std::pair{EditTo, TRouteEnd::Destination}}) {
        connect(edit, &QLineEdit::editingFinished, this, [this, end] { RouteLeft(end); });
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
            if (ready_ && entry_.AutoAdvanceActive() && entry_.AirportCodeComplete(text))
                Advance(FieldOf(edit));
        });
    }
    connect(BtnFrom, &QToolButton::clicked, this, [this] { RouteEllipsis(TRouteEnd::Departure); });
    connect(BtnTo, &QToolButton::clicked, this, [this] { RouteEllipsis(TRouteEnd::Destination); });

    for (QTimeEdit* t : {EditOff, EditOn})
        connect(t, &QTimeEdit::timeChanged, this, [this] {
            if (!ready_)
                return;
            Guarded([&] { entry_.BlockTimesChanged(FromQTime(EditOff->time()), FromQTime(EditOn->time())); });
            ShowCounts();
            ShowTimes();
            ShowDistance();
        });

    const std::array<QLineEdit*, kTimeFieldCount> timeEdits = {EditTotal, EditDay, EditNight, EditIFR,
                                                               EditUserTime[0], EditUserTime[1], EditUserTime[2],
                                                               EditUserTime[3]};
    for (int i = 0; i < kTimeFieldCount; ++i)
        connect(timeEdits[static_cast<std::size_t>(i)], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (ready_)
                entry_.TimeFieldEdited(i, text);
        });

    const std::pair<QSpinBox*, TCount> counts[] = {
        {SpinDayTakeOffs, TCount::DayTakeOffs},     {SpinNightTakeOffs, TCount::NightTakeOffs},
        {SpinDayLandings, TCount::DayLandings},     {SpinNightLandings, TCount::NightLandings},
        {SpinApp1Count, TCount::App1Count},         {SpinApp2Count, TCount::App2Count}};
    for (const auto& [box, count] : counts)
        connect(box, &QSpinBox::valueChanged, this, [this, count](int value) {
            if (ready_)
                entry_.SetCount(count, value);
        });
    for (auto [box, n] : {std::pair{ComboApp1Type, 1}, std::pair{ComboApp2Type, 2}})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, n] {
            if (!ready_)
                return;
            const QVariant v = box->currentData();
            entry_.SetApproachType(n, v.isValid() ? std::optional<std::int32_t>(v.toInt()) : std::nullopt);
        });
    connect(ComboCategory, &QComboBox::currentIndexChanged, this, [this] {
        if (ready_)
            entry_.SetCategory(KeyOf(ComboCategory));
    });
    connect(EditRemarks, &QPlainTextEdit::textChanged, this, [this] {
        if (ready_)
            entry_.SetRemarks(EditRemarks->toPlainText());
    });
    connect(CheckAutoland, &QCheckBox::toggled, this, [this](bool on) {
        if (ready_)
            entry_.SetAutoLand(on);
    });
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(i);
        connect(CheckUserBool[k], &QCheckBox::toggled, this, [this, i](bool on) {
            if (ready_)
                entry_.SetUserBool(i, on);
        });
        connect(SpinUserInt[k], &QSpinBox::valueChanged, this, [this, i](int v) {
            if (ready_)
                entry_.SetUserInt(i, v);
        });
        connect(SpinUserNumber[k], &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
            if (ready_)
                entry_.SetUserDouble(i, v);
        });
    }
    connect(SpinDistance, &QSpinBox::valueChanged, this, [this](int v) {
        if (ready_)
            entry_.SetDistance(v);
    });

    connect(ListAttachments, &QListWidget::currentRowChanged, this, [this](int row) {
        BtnAttachDelete->setEnabled(row >= 0);
        BtnAttachSave->setEnabled(row >= 0);
    });
    connect(BtnAttachAdd, &QPushButton::clicked, this, [this] { AddAttachments(); });
    connect(BtnAttachDelete, &QPushButton::clicked, this, [this] { DeleteAttachment(); });
    connect(BtnAttachSave, &QPushButton::clicked, this, [this] { SaveAttachment(); });

    connect(BtnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(BtnNewFlight, &QPushButton::clicked, this, [this] { NewFlight(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrmFlt::FocusChanged(QWidget* old, QWidget* now) {
    if (!ready_ || !isVisible() || !old || !now)
        return;
    const bool fromDate = old == EditDate || EditDate->isAncestorOf(old);
    if (fromDate && now != EditDate && !EditDate->isAncestorOf(now) && isAncestorOf(now) && now != BtnOk &&
        now != BtnNewFlight && now != BtnCancel)
        DateLeft();
    // The digit count starts again in each field it counts in.
    if (FieldOf(now) != TEntryField::None && FieldOf(now) != FieldOf(old))
        digits_ = 0;
}

void TFrmFlt::DateLeft() {
    bool copied = false;
    Guarded([&] { copied = entry_.LeaveDate(FromQDate(EditDate->date())); });
    if (!copied) {
        ShowCounts();
        ShowTimes();
        return;
    }
    ShowFields();
    QWidget* target = entry_.AircraftCopied() ? static_cast<QWidget*>(EditTo) : ComboAircraft;
    target->setFocus();
    if (target == EditTo)
        EditTo->selectAll();
}

void TFrmFlt::AircraftTextChanged(const QString& text) {
    if (!ready_)
        return;
    const int index = ComboAircraft->currentIndex();
    TAircraft* selected = nullptr;
    if (index >= 0 && ComboAircraft->itemText(index) == text)
        selected = dm_.MemTables().MTAircraft.Find(ComboAircraft->itemData(index).toInt());
    TAircraftMatch match = TAircraftMatch::None;
    Guarded([&] { match = entry_.AircraftTextChanged(text, selected); });
    if (match == TAircraftMatch::Completed) {
        ready_ = false;
        ComboAircraft->setEditText(entry_.AircraftText());
        ready_ = true;
    }
    ShowCapacity();
    ready_ = false;
    SelectKey(ComboCategory, entry_.Fields().CategoryID);
    SelectKey(ComboApp1Type, entry_.Fields().App1Type);
    SpinApp1Count->setValue(entry_.Fields().App1Count);
    ready_ = true;
    ShowTimes();
    ShowDistance();
    if (match == TAircraftMatch::Completed && entry_.AutoAdvanceActive())
        Advance(TEntryField::Aircraft);
}

void TFrmFlt::PilotLeft(TCrewSeat seat) {
    if (!ready_)
        return;
    QComboBox* box = seat == TCrewSeat::P1 ? ComboP1 : ComboP2;
    const std::int32_t current = seat == TCrewSeat::P1 ? entry_.Fields().P1ID : entry_.Fields().P2ID;
    const TPilot* pilot = current > 0 ? dm_.MemTables().MTPilots.Find(current) : nullptr;
    const QString text = box->currentText();
    if (pilot && pilot->Name == text)
        return;
    if (!pilot && text.trimmed().isEmpty())
        return;
    Guarded([&] { entry_.SetPilotByName(seat, text); });
    if (entry_.CrewListsStale)
        FillCrewLists();
    ShowCrew();
}

void TFrmFlt::RouteLeft(TRouteEnd end) {
    if (!ready_)
        return;
    QLineEdit* edit = end == TRouteEnd::Departure ? EditFrom : EditTo;
    const QString& stored = end == TRouteEnd::Departure ? entry_.Fields().Departure : entry_.Fields().Destination;
    if (edit->text() == stored && !edit->isModified())
        return;
    Guarded([&] { entry_.RouteEndValidated(end, edit->text()); });
    edit->setModified(false);
    ShowRoute();
    ShowCounts();
    ShowTimes();
    ShowDistance();
}

void TFrmFlt::RouteEllipsis(TRouteEnd end) {
    QLineEdit* edit = end == TRouteEnd::Departure ? EditFrom : EditTo;
    dm_.LocateAirport(edit->text().trimmed());
    TFrmLocations& editor = editors_.Locations();
    if (!RunLocationsEditor(editor))
        return;
    const TAirport airport = dm_.Airports().CurrentAirport();
    const QString text = airport.ICAO.isEmpty() ? airport.NAME : airport.ICAO;
    ready_ = false;
    edit->setText(text);
    ready_ = true;
    Guarded([&] { entry_.RouteEndValidated(end, text); });
    ShowRoute();
    ShowCounts();
    ShowTimes();
    ShowDistance();
}

void TFrmFlt::AircraftEllipsis() {
    if (entry_.Fields().AircraftID > 0)
        dm_.TableAircraft.Locate("Aircraft_ID", {udb::TValue(entry_.Fields().AircraftID)});
    TFrmAircraft& editor = editors_.Aircraft();
    if (!RunAircraftEditor(editor))
        return;
    FillAircraftList();
    TAircraft* aircraft = dm_.MemTables().MTAircraft.Find(dm_.TableAircraft.FieldByName("Aircraft_ID").AsInteger());
    if (!aircraft)
        return;
    Guarded([&] { entry_.AircraftFromEditor(*aircraft); });
    ShowAircraft();
    ShowCapacity();
    ShowTimes();
    ShowDistance();
}

std::optional<std::int32_t> TFrmFlt::AddUnknownAircraft(const QString& registration) {
    TFrmAircraft& editor = editors_.Aircraft();
    const auto bytes = EncodeWindows1252(registration);
    // Once the editor shows, it adds a new aircraft with the registration typed.
    QTimer start;
    start.setSingleShot(true);
    connect(&start, &QTimer::timeout, &editor, [&] {
        editor.Add();
        if (bytes && dm_.TableAircraft.State() == udb::dsInsert) {
            dm_.TableAircraft.FieldByName("Aircraft_Registration").SetAsString(*bytes);
            editor.Binder().Refresh();
        }
    });
    start.start(0);
    const bool ok = RunAircraftEditor(editor);
    start.stop();
    if (!ok)
        return std::nullopt;
    FillAircraftList();
    const std::int32_t id = dm_.TableAircraft.FieldByName("Aircraft_ID").AsInteger();
    return id > 0 ? std::optional<std::int32_t>(id) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Showing

void TFrmFlt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Prepare();
}

void TFrmFlt::hideEvent(QHideEvent* event) {
    ready_ = false;
    QDialog::hideEvent(event);
}

void TFrmFlt::Prepare() {
    ready_ = false;
    Pages->setCurrentIndex(0);
    SetInputMasks();
    if (dm_.AircraftChanged || ComboAircraft->count() == 0) {
        FillAircraftList();
        dm_.AircraftChanged = false;
    }
    if (dm_.PilotsChanged || ComboP1->count() == 0) {
        FillCrewLists();
        dm_.PilotsChanged = false;
    }
    FillLookups();
    Guarded([&] { entry_.Show(); });
    if (entry_.CrewListsStale)
        FillCrewLists();
    ShowFields();
    EditDate->setFocus();
    EditDate->setSelectedSection(QDateTimeEdit::DaySection);
    digits_ = 0;
    ready_ = true;
}

void TFrmFlt::FillAircraftList() {
    const bool wasReady = ready_;
    ready_ = false;
    const QString text = ComboAircraft->currentText();
    ComboAircraft->clear();
    std::vector<const TAircraft*> visible;
    for (const auto& r : dm_.MemTables().MTAircraft.Records()) {
        const auto* a = static_cast<const TAircraft*>(r.get());
        if (a->Visible)
            visible.push_back(a);
    }
    std::sort(visible.begin(), visible.end(), [](const TAircraft* a, const TAircraft* b) {
        return a->Aircraft_Registration.compare(b->Aircraft_Registration, Qt::CaseInsensitive) < 0;
    });
    for (const TAircraft* a : visible)
        ComboAircraft->addItem(a->Aircraft_Registration, a->ID);
    ComboAircraft->setCurrentIndex(-1);
    ComboAircraft->setEditText(text);
    ready_ = wasReady;
}

void TFrmFlt::FillCrewLists() {
    const bool wasReady = ready_;
    ready_ = false;
    entry_.CrewListsStale = false;
    for (auto [box, first] : {std::pair{ComboP1, true}, std::pair{ComboP2, false}}) {
        const QString text = box->currentText();
        box->clear();
        box->addItem(QString(), 0);
        for (const auto& r : dm_.MemTables().MTPilots.Records()) {
            const auto* p = static_cast<const TPilot*>(r.get());
            if (p->Visible && (first ? p->P1 : p->P2))
                box->addItem(p->Name, p->ID);
        }
        box->setEditText(text);
    }
    ready_ = wasReady;
}

void TFrmFlt::FillLookups() {
    TMemTables& mem = dm_.MemTables();
    ComboCapacity->clear();
    ComboCapacity->addItem(QString());
    for (const auto& r : mem.MTHoc.Records())
        ComboCapacity->addItem(static_cast<const THOC&>(*r).HOC, r->ID);
    ComboCategory->clear();
    ComboCategory->addItem(QString());
    for (const auto& r : mem.MTFlightCategories.Records())
        ComboCategory->addItem(static_cast<const TFlightCategory&>(*r).FLIGHT_CATEGORY_DESCRIPTION, r->ID);
    for (QComboBox* box : {ComboApp1Type, ComboApp2Type}) {
        box->clear();
        box->addItem(QString());
        for (const auto& r : mem.MTApproachTypes.Records())
            box->addItem(static_cast<const TApproachType&>(*r).Approach_Type_Name, r->ID);
    }
}

QString TFrmFlt::TimeText(int field) const {
    const TTimeValue& v = entry_.Fields().Times[static_cast<std::size_t>(field)];
    if (!settings_.UseDecimalHours)
        return QString::fromStdString(FormatHoursMinutes(v.HM));
    QString text = QString::number(v.Decimal);
    return text.replace(QLatin1Char('.'), CurrentLocaleFormat().DecimalSeparator);
}

void TFrmFlt::ShowCaption() {
    setWindowTitle(entry_.IsNewFlight() ? QStringLiteral("Add new flight:") : QStringLiteral("Edit flight:"));
}

void TFrmFlt::ShowDate() {
    const bool wasReady = ready_;
    ready_ = false;
    const double date = entry_.Fields().Date != 0 ? entry_.Fields().Date : entry_.LastFlightDate;
    EditDate->setDate(ToQDate(date));
    ready_ = wasReady;
}

void TFrmFlt::ShowCounts() {
    const bool wasReady = ready_;
    ready_ = false;
    const TFlightFields& f = entry_.Fields();
    SpinDayTakeOffs->setValue(f.DayTakeOffs);
    SpinNightTakeOffs->setValue(f.NightTakeOffs);
    SpinDayLandings->setValue(f.DayLandings);
    SpinNightLandings->setValue(f.NightLandings);
    ready_ = wasReady;
}

void TFrmFlt::ShowTimes() {
    const bool wasReady = ready_;
    ready_ = false;
    const std::array<QLineEdit*, kTimeFieldCount> edits = {EditTotal,       EditDay,         EditNight,
                                                           EditIFR,         EditUserTime[0], EditUserTime[1],
                                                           EditUserTime[2], EditUserTime[3]};
    for (int i = 0; i < kTimeFieldCount; ++i)
        edits[static_cast<std::size_t>(i)]->setText(TimeText(i));
    ready_ = wasReady;
}

void TFrmFlt::ShowDistance() {
    const bool wasReady = ready_;
    ready_ = false;
    SpinDistance->setValue(entry_.Fields().Distance);
    ready_ = wasReady;
}

void TFrmFlt::ShowRoute() {
    const bool wasReady = ready_;
    ready_ = false;
    EditFrom->setText(entry_.Fields().Departure);
    EditTo->setText(entry_.Fields().Destination);
    EditFrom->setToolTip(entry_.EndDescription(TRouteEnd::Departure));
    EditTo->setToolTip(entry_.EndDescription(TRouteEnd::Destination));
    EditFrom->setModified(false);
    EditTo->setModified(false);
    ready_ = wasReady;
}

void TFrmFlt::ShowCrew() {
    const bool wasReady = ready_;
    ready_ = false;
    for (auto [box, id] : {std::pair{ComboP1, entry_.Fields().P1ID}, std::pair{ComboP2, entry_.Fields().P2ID}}) {
        const TPilot* p = id > 0 ? dm_.MemTables().MTPilots.Find(id) : nullptr;
        const int index = box->findData(id);
        if (index >= 0 && p)
            box->setCurrentIndex(index);
        box->setEditText(p ? p->Name : QString());
    }
    ready_ = wasReady;
}

void TFrmFlt::ShowAircraft() {
    const bool wasReady = ready_;
    ready_ = false;
    const int index = ComboAircraft->findData(entry_.Fields().AircraftID);
    ComboAircraft->setCurrentIndex(index);
    ComboAircraft->setEditText(entry_.AircraftText());
    ready_ = wasReady;
}

void TFrmFlt::ShowCapacity() {
    const bool wasReady = ready_;
    ready_ = false;
    SelectKey(ComboCapacity, entry_.Fields().HocID);
    if (ComboCapacity->currentIndex() < 0)
        ComboCapacity->setCurrentIndex(0);
    ready_ = wasReady;
}

void TFrmFlt::ShowAttachments() {
    ListAttachments->clear();
    std::vector<TAttachmentEntry> list;
    Guarded([&] { list = entry_.Attachments(); });
    for (const TAttachmentEntry& a : list)
        ListAttachments->addItem(a.FileName);
    BtnAttachDelete->setEnabled(false);
    BtnAttachSave->setEnabled(false);
}

void TFrmFlt::ShowFields() {
    const bool wasReady = ready_;
    ready_ = false;
    const TFlightFields& f = entry_.Fields();
    ShowCaption();
    ShowDate();
    ShowAircraft();
    ShowCapacity();
    ShowCrew();
    ShowRoute();
    EditOff->setTime(ToQTime(f.OffBlocks));
    EditOn->setTime(ToQTime(f.OnBlocks));
    ShowTimes();
    ShowCounts();
    SelectKey(ComboApp1Type, f.App1Type);
    SelectKey(ComboApp2Type, f.App2Type);
    if (ComboApp1Type->currentIndex() < 0)
        ComboApp1Type->setCurrentIndex(0);
    if (ComboApp2Type->currentIndex() < 0)
        ComboApp2Type->setCurrentIndex(0);
    SpinApp1Count->setValue(f.App1Count);
    SpinApp2Count->setValue(f.App2Count);
    CheckAutoland->setChecked(f.AutoLand);
    SelectKey(ComboCategory, f.CategoryID);
    if (ComboCategory->currentIndex() < 0)
        ComboCategory->setCurrentIndex(0);
    EditRemarks->setPlainText(f.Remarks);
    for (std::size_t i = 0; i < 4; ++i) {
        CheckUserBool[i]->setChecked(f.UserBool[i]);
        SpinUserInt[i]->setValue(f.UserInt[i]);
        SpinUserNumber[i]->setValue(f.UserDouble[i]);
    }
    ShowDistance();
    ShowAttachments();
    ready_ = wasReady;
}

// ---------------------------------------------------------------------------
// Automatic advance and keys

TEntryField TFrmFlt::FieldOf(QObject* widget) const {
    for (const auto& [field, w] : fields_)
        if (widget == w || (widget && w->isAncestorOf(qobject_cast<QWidget*>(widget))))
            return field;
    return TEntryField::None;
}

void TFrmFlt::FocusField(TEntryField field) {
    const auto it = fields_.find(field);
    if (it == fields_.end())
        return;
    if (field == TEntryField::TimeField1)
        Pages->setCurrentIndex(1);
    it->second->setFocus();
    // What is typed next replaces the field's value.
    if (auto* edit = qobject_cast<QLineEdit*>(it->second))
        edit->selectAll();
    else if (auto* box = qobject_cast<QSpinBox*>(it->second))
        box->selectAll();
}

void TFrmFlt::Advance(TEntryField from) {
    digits_ = 0;
    FocusField(entry_.NextEntryField(from));
}

bool TFrmFlt::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const TEntryField field = FieldOf(watched);
    if (field == TEntryField::Date && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        EditDate->setDate(EditDate->date().addDays(key->key() == Qt::Key_Up ? 1 : -1));
        return true;
    }
    if (!ready_ || !entry_.AutoAdvanceActive() || field == TEntryField::None)
        return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Backspace) {
        digits_ = std::max(0, digits_ - 1);
    } else if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
        const int needed = entry_.DigitsToAdvance(field);
        // The digit goes into the field first, then the focus moves on.
        if (needed > 0 && ++digits_ >= needed)
            QMetaObject::invokeMethod(this, [this, field] { Advance(field); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Route menu and attachments

void TFrmFlt::OpenRouteMenu(const QPoint& global) {
    QMenu menu(this);
    QStringList entries;
    Guarded([&] { entries = entry_.RouteSuggestions(); });
    for (const QString& e : entries)
        menu.addAction(e);
    QAction* chosen = ExecRouteMenu(menu, global);
    if (!chosen)
        return;
    Guarded([&] { entry_.ChooseRoute(chosen->text()); });
    ShowRoute();
    ShowCounts();
    ShowTimes();
    ShowDistance();
}

void TFrmFlt::AddAttachments() {
    const QStringList files = ChooseAttachmentFiles();
    if (files.isEmpty())
        return;
    Guarded([&] { entry_.AddAttachments(files); });
    ShowAttachments();
}

void TFrmFlt::DeleteAttachment() {
    const int row = ListAttachments->currentRow();
    if (row < 0)
        return;
    Guarded([&] { entry_.DeleteAttachment(row); });
    ShowAttachments();
}

void TFrmFlt::SaveAttachment() {
    const int row = ListAttachments->currentRow();
    if (row < 0)
        return;
    const QString path = ChooseSaveFile(ListAttachments->item(row)->text());
    if (path.isEmpty())
        return;
    Guarded([&] { entry_.SaveAttachmentAs(row, path); });
}

// ---------------------------------------------------------------------------
// Buttons

void TFrmFlt::Ok() {
    // A field still being typed in takes its reaction first.
    if (EditFrom->isModified())
        RouteLeft(TRouteEnd::Departure);
    if (EditTo->isModified())
        RouteLeft(TRouteEnd::Destination);
    PilotLeft(TCrewSeat::P1);
    PilotLeft(TCrewSeat::P2);
    ready_ = false;
    bool saved = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ran = Guarded([&] { saved = entry_.Ok(); });
    QApplication::restoreOverrideCursor();
    if (!ran || !saved) {
        ready_ = true;
        if (ran)
            ComboAircraft->setFocus();
        return;
    }
    accept();
}

void TFrmFlt::NewFlight() {
    if (EditFrom->isModified())
        RouteLeft(TRouteEnd::Departure);
    if (EditTo->isModified())
        RouteLeft(TRouteEnd::Destination);
    PilotLeft(TCrewSeat::P1);
    PilotLeft(TCrewSeat::P2);
    Pages->setCurrentIndex(0);
    ready_ = false;
    bool saved = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ran = Guarded([&] { saved = entry_.NewFlight(); });
    QApplication::restoreOverrideCursor();
    if (!ran || !saved) {
        ready_ = true;
        if (ran)
            ComboAircraft->setFocus();
        return;
    }
    if (entry_.CrewListsStale)
        FillCrewLists();
    ShowFields();
    digits_ = 0;
    ready_ = true;
    EditDate->setFocus();
}

void TFrmFlt::reject() {
    ready_ = false;
    Guarded([&] { entry_.Cancel(); });
    QDialog::reject();
}

} // namespace skylore
