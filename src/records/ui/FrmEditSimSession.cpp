#include "FrmEditSimSession.h"

#include "DM.h"
#include "EditorParts.h"
#include "LocaleFormat.h"
#include "MemTables.h"
#include "Prompt.h"
#include "RecordEditors.h"
#include "RecordList.h"
#include "RecordsMessages.h"
#include "RefEditors.h"
#include "SessionCombos.h"
#include "Settings.h"
#include "SimSessionGrids.h"
#include "TimeCalc.h"
#include "TimeEdit.h"
#include "TimeHelpers.h"
#include "Windows1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace skylore {

namespace {

QWidget* WithButton(QWidget* field, QToolButton* button) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field, 1);
    row->addWidget(button);
    return box;
}

void Row(QFormLayout* form, const QString& caption, QWidget* buddy, QWidget* shown = nullptr) {
    auto* label = new QLabel(caption);
    label->setBuddy(buddy);
    form->addRow(label, shown ? shown : buddy);
}

QComboBox* CrewBox(const QString& hint) {
    auto* box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(20);
    box->setToolTip(hint);
    return box;
}

QComboBox* ListBox() {
    auto* box = new QComboBox;
    box->setMinimumContentsLength(16);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

std::function<TLookupItems()> SessionTypeItems(TDataModule1& dm) {
    return [&dm] {
        return ListRecords(dm.UdbDatabaseMain, "Sim_Session_Types", "SessionType", "ID",
                           [](udb::TDataSet& row) { return FieldText(row, "Session_Type"); });
    };
}

double Today() {
    const QDate d = QDate::currentDate();
    return EncodeDate(d.year(), d.month(), d.day());
}

QString DateString(double date) {
    const CalendarDate d = DecodeDate(date);
    return QDate(d.year, d.month, d.day).toString(CurrentLocaleFormat().ShortDateFormat);
}

// A date typed in the short date format; nothing when it is none.
std::optional<double> ReadDate(const QString& text) {
    const QDate date = QDate::fromString(text.trimmed(), CurrentLocaleFormat().ShortDateFormat);
    if (!date.isValid())
        return std::nullopt;
    return EncodeDate(date.year(), date.month(), date.day());
}

// "hh:mm" typed; nothing for an empty or unreadable text.
std::optional<double> ReadClock(const QString& text) {
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    if (!t.isValid())
        return std::nullopt;
    return (t.hour() * 60 + t.minute()) / 1440.0;
}

QLineEdit* ClockEdit(const QString& hint) {
    auto* edit = new QLineEdit;
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("([01]?[0-9]|2[0-3])?:?[0-5]?[0-9]?")), edit));
    edit->setPlaceholderText(QStringLiteral("hh:mm"));
    edit->setMaximumWidth(80);
    edit->setToolTip(hint);
    return edit;
}

} // namespace

// ---------------------------------------------------------------------------

TSimSessionEditor::TSimSessionEditor(TDataModule1& dm, udb::TUdbTable& table, TRecordEditors& editors,
                                     QWidget* parent)
    : QDialog(parent), dm_(dm), table_(table), editors_(editors) {
    RunRefEditor = [](QDialog& d) { return d.exec(); };
    binder_ = new TDataBinder(table_, dm_.GetPrompt(), this);
    binder_->OnError = [this](const std::exception& e) { ShowFailure(dm_.GetPrompt(), e); };
    ok_ = new QPushButton(QStringLiteral("&Ok"));
    cancel_ = new QPushButton(QStringLiteral("&Cancel"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelEdit(); });
    body_ = new QWidget;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(body_);
    layout->addStretch();
    layout->addLayout(buttons);
}

TSimSessionEditor::~TSimSessionEditor() = default;

bool TSimSessionEditor::Inserting() const {
    return table_.Active() && table_.State() == udb::dsInsert;
}

bool TSimSessionEditor::Write(const std::function<void(udb::TUdbTable&)>& write) {
    return RunCommand(dm_.GetPrompt(), [&] {
        if (table_.State() != udb::dsEdit && table_.State() != udb::dsInsert)
            table_.Edit();
        write(table_);
    });
}

void TSimSessionEditor::ShowError(const QString& text) {
    dm_.GetPrompt().ShowMessage(MessageKind::Error, text);
}

std::int32_t TSimSessionEditor::Stored(const char* column) const {
    if (!table_.Active() || (table_.IsEmpty() && table_.State() != udb::dsInsert))
        return 0;
    const udb::TField& f = table_.FieldByName(column);
    return f.IsNull() ? 0 : f.AsInteger();
}

void TSimSessionEditor::Ok() {
    if (table_.Active() && (table_.State() == udb::dsEdit || table_.State() == udb::dsInsert))
        if (!RunCommand(dm_.GetPrompt(), [this] { table_.Post(); }))
            return; // stays open for the user to correct
    ready_ = false;
    QDialog::accept();
}

void TSimSessionEditor::CancelEdit() {
    if (table_.Active() && (table_.State() == udb::dsEdit || table_.State() == udb::dsInsert))
        RunCommand(dm_.GetPrompt(), [this] { table_.Cancel(); });
    ready_ = false;
    QDialog::reject();
}

void TSimSessionEditor::reject() {
    CancelEdit();
}

void TSimSessionEditor::showEvent(QShowEvent* event) {
    Prepare();
    QDialog::showEvent(event);
}

void TSimSessionEditor::WatchDateKeys(QLineEdit* edit, const char* column) {
    dateFields_.emplace_back(edit, column);
    edit->installEventFilter(this);
}

bool TSimSessionEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            for (const auto& [edit, column] : dateFields_)
                if (edit == watched) {
                    const char* c = column;
                    const int days = key == Qt::Key_Up ? 1 : -1;
                    // What is typed but not yet stored counts first.
                    std::optional<double> shown = ReadDate(edit->text());
                    const udb::TField& f = table_.FieldByName(c);
                    const double from =
                        shown ? *shown : (f.IsNull() || f.AsDateTime() == 0 ? Today() : f.AsDateTime());
                    if (Write([&](udb::TUdbTable& t) {
                            t.FieldByName(c).SetAsDateTime(std::floor(from) + days);
                        }))
                        DateShifted(c);
                    binder_->Refresh();
                    return true;
                }
    }
    return QDialog::eventFilter(watched, event);
}

void TSimSessionEditor::ShowCrew(const TCrewField& field) {
    FillPilotList(dm_, field.Combo, false, field.Role);
    const std::int32_t id = Stored(field.Column);
    EnsurePilotListed(dm_, field.Combo, id);
    try {
        SelectPilotInList(dm_, field.Combo, id);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TSimSessionEditor::StorePilot(const TCrewField& field, std::int32_t id) {
    if (!PilotName(dm_, id)) {
        ShowError(QString::fromUtf8(recmsg::PilotNotInDatabase) + QString::number(id));
        return;
    }
    if (Stored(field.Column) != id)
        Write([&](udb::TUdbTable& t) { t.FieldByName(field.Column).SetAsInteger(id); });
    ShowCrew(field);
}

void TSimSessionEditor::CrewLeft(const TCrewField& field, bool anyPilot) {
    if (!ready_ || !table_.Active())
        return;
    const QString name = field.Combo->currentText().trimmed();
    if (name.isEmpty()) {
        if (!table_.FieldByName(field.Column).IsNull())
            Write([&](udb::TUdbTable& t) { t.FieldByName(field.Column).Clear(); });
        ShowCrew(field);
        return;
    }
    // The pilot chosen in the list, else the first of that name.
    const int index = field.Combo->currentIndex();
    std::int32_t id = index >= 0 && field.Combo->itemText(index) == name ? ChosenId(field.Combo) : 0;
    if (id <= 0)
        id = FindPilotByName(dm_, name, anyPilot, field.Role);
    if (id < 0) {
        if (!EncodeWindows1252(name)) {
            dm_.GetPrompt().ShowMessage(
                MessageKind::Warning,
                QString::fromUtf8(recmsg::NotStorable).arg(name, UnstorableCharacter(name)));
            ShowCrew(field);
            return;
        }
        id = CreatePilot(dm_, name, field.Role);
        dm_.PilotsChanged = true;
    }
    StorePilot(field, id);
}

void TSimSessionEditor::ShowSimulator(QComboBox* list, const char* column) {
    FillSimulatorList(dm_, list, false);
    const std::int32_t id = Stored(column);
    EnsureSimulatorListed(dm_, list, id);
    try {
        SelectSimulatorInList(dm_, list, id);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

std::int32_t TSimSessionEditor::ChooseSimulator(std::int32_t current) {
    TFrmSimulators& editor = editors_.Simulators();
    udb::TUdbTable& simulators = editor.Table();
    if (!simulators.Active())
        return 0;
    if (current > 0)
        RunCommand(dm_.GetPrompt(), [&] { simulators.Locate("Simulator_ID", {udb::TValue(current)}); });
    if (RunRefEditor(editor) != QDialog::Accepted || simulators.IsEmpty())
        return 0;
    return simulators.FieldByName("Simulator_ID").AsInteger();
}

void TSimSessionEditor::ChooseSessionType(const char* column) {
    TFrmSimSessionTypes& editor = editors_.SimSessionTypes();
    udb::TUdbTable& types = editor.Table();
    if (!types.Active())
        return;
    const std::int32_t current = Stored(column);
    if (current > 0)
        RunCommand(dm_.GetPrompt(), [&] { types.Locate("ID", {udb::TValue(current)}); });
    const bool accepted = RunRefEditor(editor) == QDialog::Accepted;
    if (accepted && !types.IsEmpty() && types.State() == udb::dsBrowse) {
        const std::int32_t chosen = types.FieldByName("ID").AsInteger();
        Write([&](udb::TUdbTable& t) { t.FieldByName(column).SetAsInteger(chosen); });
    }
    binder_->ReloadLookups();
}

QToolButton* TSimSessionEditor::Ellipsis(const QString& hint) {
    auto* button = new QToolButton;
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// ---------------------------------------------------------------------------

TFrmEditSimSession::TFrmEditSimSession(TDataModule1& dm, TSettings& settings, TTimeCalc& calc,
                                       TRecordEditors& editors, QWidget* parent)
    : TSimSessionEditor(dm, dm.TableSimSessions, editors, parent), settings_(settings), calc_(calc) {
    setObjectName(QStringLiteral("FrmEditSimSession"));
    setWindowTitle(QStringLiteral("Simulator Session - Trainee"));

    ComboSimulator = ListBox();
    BtnSimulators = Ellipsis(QStringLiteral("Edit the simulators"));
    ComboSessionType = ListBox();
    BtnSessionTypes = Ellipsis(QStringLiteral("Edit the session types"));
    auto* simGroup = new QGroupBox(QStringLiteral("Simulator and Session Type:"));
    auto* simForm = new QFormLayout(simGroup);
    Row(simForm, QStringLiteral("&Simulator Code:"), ComboSimulator,
        WithButton(ComboSimulator, BtnSimulators));
    Row(simForm, QStringLiteral("Session &Type:"), ComboSessionType,
        WithButton(ComboSessionType, BtnSessionTypes));

    EditDate = new QLineEdit;
    EditDate->setMaximumWidth(120);
    EditDate->setToolTip(QStringLiteral("Date of the session (up and down arrows: next and previous day)"));
    EditStart = ClockEdit(QStringLiteral("Start of the session"));
    EditFinish = ClockEdit(QStringLiteral("End of the session"));
    EditDuration = new QLineEdit;
    EditDuration->setMaximumWidth(80);
    CheckExpires = new QCheckBox(QStringLiteral("&expires on:"));
    EditExpiryDate = new QLineEdit;
    EditExpiryDate->setMaximumWidth(120);
    EditExpiryDate->setPlaceholderText(CurrentLocaleFormat().ShortDateFormat);
    auto* timesGroup = new QGroupBox(QStringLiteral("Date and Times:"));
    auto* times = new QGridLayout(timesGroup);
    auto label = [](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption);
        l->setBuddy(buddy);
        return l;
    };
    times->addWidget(label(QStringLiteral("&Date"), EditDate), 0, 0);
    times->addWidget(EditDate, 0, 1);
    times->addWidget(label(QStringLiteral("Start:"), EditStart), 0, 2);
    times->addWidget(EditStart, 0, 3);
    times->addWidget(label(QStringLiteral("Finish:"), EditFinish), 0, 4);
    times->addWidget(EditFinish, 0, 5);
    times->addWidget(label(QStringLiteral("D&uration:"), EditDuration), 1, 0);
    times->addWidget(EditDuration, 1, 1);
    times->addWidget(CheckExpires, 1, 2, 1, 2, Qt::AlignRight);
    times->addWidget(EditExpiryDate, 1, 4, 1, 2);
    times->setColumnStretch(6, 1);

    ComboP1 = CrewBox(QStringLiteral("Pilot in the P1 seat: choose or type a name"));
    ComboP2 = CrewBox(QStringLiteral("Pilot in the P2 seat: choose or type a name"));
    ComboTrainer = CrewBox(QStringLiteral("Instructor or examiner: choose or type a name"));
    auto* crewGroup = new QGroupBox(QStringLiteral("Crew:"));
    auto* crew = new QFormLayout(crewGroup);
    Row(crew, QStringLiteral("P1:"), ComboP1);
    Row(crew, QStringLiteral("P2:"), ComboP2);
    Row(crew, QStringLiteral("TRI / TRE:"), ComboTrainer);

    EditPractice = new QLineEdit;
    EditRemarks = new QLineEdit;
    auto* descriptionGroup = new QGroupBox(QStringLiteral("Description:"));
    auto* description = new QFormLayout(descriptionGroup);
    Row(description, QStringLiteral("&Practice:"), EditPractice);
    Row(description, QStringLiteral("&Remarks"), EditRemarks);

    auto* grid = new QGridLayout(body_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(simGroup, 0, 0);
    grid->addWidget(crewGroup, 0, 1);
    grid->addWidget(timesGroup, 1, 0, 1, 2);
    grid->addWidget(descriptionGroup, 2, 0, 1, 2);

    p1_ = {ComboP1, "P1_ID", {.P1 = true}};
    p2_ = {ComboP2, "P2_ID", {.P2 = true}};
    trainer_ = {ComboTrainer, "TRAINER_ID", {.TriTre = true}};

    TDataBinder& b = Binder();
    b.BindLookup(ComboSessionType, "Session_Type", SessionTypeItems(dm));
    b.BindDate(EditDate, "Sim_Session_Date");
    b.BindText(EditPractice, "Sim_Session_Practice");
    b.BindText(EditRemarks, "Sim_Session_Remarks");
    WatchDateKeys(EditDate, "Sim_Session_Date");
    WatchDateKeys(EditExpiryDate, "Sim_Session_ExpiryDate");

    connect(EditDate, &QLineEdit::editingFinished, this, [this] { DateLeft(); });
    connect(EditStart, &QLineEdit::editingFinished, this, [this] { TimesChanged(); });
    connect(EditFinish, &QLineEdit::editingFinished, this, [this] { TimesChanged(); });
    connect(EditDuration, &QLineEdit::editingFinished, this, [this] { DurationLeft(); });
    connect(CheckExpires, &QCheckBox::clicked, this, [this](bool on) { ExpiresClicked(on); });
    connect(EditExpiryDate, &QLineEdit::editingFinished, this, [this] { ExpiryLeft(); });
    connect(ComboSimulator, &QComboBox::activated, this, [this] {
        if (!ready_)
            return;
        const std::int32_t id = ChosenId(ComboSimulator);
        Write([id](udb::TUdbTable& t) { t.FieldByName("Sim_Session_Simulator_ID").SetAsInteger(id); });
    });
    connect(BtnSimulators, &QToolButton::clicked, this, [this] {
        const std::int32_t id = ChooseSimulator(Stored("Sim_Session_Simulator_ID"));
        if (id > 0)
            Write([id](udb::TUdbTable& t) { t.FieldByName("Sim_Session_Simulator_ID").SetAsInteger(id); });
        ShowSimulator(ComboSimulator, "Sim_Session_Simulator_ID");
    });
    connect(BtnSessionTypes, &QToolButton::clicked, this, [this] { ChooseSessionType("Session_Type"); });
    for (TCrewField* f : {&p1_, &p2_, &trainer_}) {
        connect(f->Combo->lineEdit(), &QLineEdit::editingFinished, this, [this, f] { CrewLeft(*f, true); });
        connect(f->Combo, &QComboBox::activated, this, [this, f] { CrewLeft(*f, true); });
    }
    setTabOrder(EditDate, EditStart);
    setTabOrder(EditStart, EditFinish);
    setTabOrder(EditFinish, EditDuration);
    setTabOrder(EditDuration, CheckExpires);
    setTabOrder(CheckExpires, EditExpiryDate);
}

void TFrmEditSimSession::SetInputMask() {
    QString pattern = QStringLiteral("\\d{0,4}:[0-5]\\d");
    if (settings_.UseDecimalHours) {
        switch (settings_.StoreDecimalDigits) {
        case 0:
            pattern = QStringLiteral("[0-9]*");
            break;
        case 1:
            pattern = QStringLiteral("[0-9]*.[0-9]?");
            break;
        default:
            pattern = QStringLiteral("[0-9]*.[0-9][0-9]?");
            break;
        }
    }
    delete EditDuration->validator();
    EditDuration->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), EditDuration));
}

void TFrmEditSimSession::Prepare() {
    ready_ = false;
    for (QComboBox* c : {ComboSimulator, ComboP1, ComboP2, ComboTrainer}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
    udb::TUdbTable& t = Table();
    if (t.Active() && Inserting() && t.FieldByName("Sim_Session_Date").IsNull())
        RunCommand(Dm().GetPrompt(), [&] { t.FieldByName("Sim_Session_Date").SetAsDateTime(Today()); });
    ShowCrew(p1_);
    ShowCrew(p2_);
    ShowCrew(trainer_);
    ShowSimulator(ComboSimulator, "Sim_Session_Simulator_ID");
    Binder().ReloadLookups();
    SetInputMask();
    ShowTimes();
    ShowExpiry();
    EditDate->setFocus();
    ready_ = true;
}

void TFrmEditSimSession::ShowTimes() {
    udb::TUdbTable& t = Table();
    if (!t.Active())
        return;
    auto clock = [&t](const char* column) {
        const udb::TField& f = t.FieldByName(column);
        return f.IsNull() ? QString() : TimeText(f.AsDateTime());
    };
    EditStart->setText(clock("Time_in"));
    EditFinish->setText(clock("Time_Out"));
    QString duration;
    if (settings_.UseDecimalHours) {
        const udb::TField& f = t.FieldByName("Sim_Session_Duration");
        if (!f.IsNull())
            duration = QString::number(f.AsFloat())
                           .replace(QLatin1Char('.'), CurrentLocaleFormat().DecimalSeparator);
    } else {
        const udb::TField& f = t.FieldByName("Sim_Session_Duration_HM");
        if (!f.IsNull())
            duration = QString::fromStdString(FormatHoursMinutes(f.AsDateTime()));
    }
    EditDuration->setText(duration);
}

void TFrmEditSimSession::ShowExpiry() {
    udb::TUdbTable& t = Table();
    if (!t.Active())
        return;
    const udb::TField& expires = t.FieldByName("Sim_Session_Expires");
    const udb::TField& date = t.FieldByName("Sim_Session_ExpiryDate");
    const bool on = !expires.IsNull() && expires.AsBoolean();
    {
        const QSignalBlocker block(CheckExpires);
        CheckExpires->setChecked(on);
    }
    EditExpiryDate->setEnabled(on);
    // A session that does not expire shows no expiry date.
    EditExpiryDate->setText(on && !date.IsNull() && date.AsDateTime() != 0 ? DateString(date.AsDateTime())
                                                                           : QString());
}

void TFrmEditSimSession::TimesChanged() {
    if (!ready_ || !Table().Active())
        return;
    const std::optional<double> start = ReadClock(EditStart->text());
    const std::optional<double> finish = ReadClock(EditFinish->text());
    Write([&](udb::TUdbTable& t) {
        auto put = [&t](const char* column, const std::optional<double>& v) {
            if (v)
                t.FieldByName(column).SetAsDateTime(*v);
            else
                t.FieldByName(column).Clear();
        };
        put("Time_in", start);
        put("Time_Out", finish);
        if (start && finish) {
            // The calculator counts a session past midnight to the next day.
            calc_.SetTime1(*start);
            calc_.SetTime2(*finish);
            t.FieldByName("Sim_Session_Duration").SetAsFloat(calc_.Duration());
            t.FieldByName("Sim_Session_Duration_HM").SetAsDateTime(calc_.DurationHM());
        }
    });
    ShowTimes();
}

void TFrmEditSimSession::DurationLeft() {
    if (!ready_ || !Table().Active())
        return;
    const TTimeEditValue v = ReadTimeEdit(EditDuration->text(), settings_);
    Write([&](udb::TUdbTable& t) {
        t.FieldByName("Sim_Session_Duration").SetAsFloat(v.DecimalHours);
        t.FieldByName("Sim_Session_Duration_HM").SetAsDateTime(v.HoursMinutes);
    });
    ShowTimes();
}

void TFrmEditSimSession::DateLeft() {
    // A new session that expires is proposed the expiry date of its date.
    if (!ready_ || !Inserting() || !CheckExpires->isChecked())
        return;
    const udb::TField& date = Table().FieldByName("Sim_Session_Date");
    const double expiry = date.IsNull() ? 0 : DefaultExpiryDate(date.AsDateTime());
    Write([expiry](udb::TUdbTable& t) { t.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(expiry); });
    ShowExpiry();
}

void TFrmEditSimSession::DateShifted(const char* column) {
    if (std::string_view(column) == "Sim_Session_Date")
        DateLeft();
    ShowExpiry();
}

void TFrmEditSimSession::ExpiresClicked(bool on) {
    if (!ready_ || !Table().Active()) {
        ShowExpiry();
        return;
    }
    Write([on](udb::TUdbTable& t) {
        t.FieldByName("Sim_Session_Expires").SetAsBoolean(on);
        udb::TField& expiry = t.FieldByName("Sim_Session_ExpiryDate");
        const udb::TField& date = t.FieldByName("Sim_Session_Date");
        if (on)
            expiry.SetAsDateTime(date.IsNull() ? 0 : DefaultExpiryDate(date.AsDateTime()));
        else
            expiry.Clear();
    });
    ShowExpiry();
}

void TFrmEditSimSession::ExpiryLeft() {
    if (!ready_ || !Table().Active())
        return;
    const QString text = EditExpiryDate->text().trimmed();
    if (text.isEmpty()) {
        Write([](udb::TUdbTable& t) { t.FieldByName("Sim_Session_ExpiryDate").Clear(); });
    } else if (const auto date = ReadDate(text)) {
        const udb::TField& f = Table().FieldByName("Sim_Session_ExpiryDate");
        if (f.IsNull() || f.AsDateTime() != *date)
            Write([&](udb::TUdbTable& t) { t.FieldByName("Sim_Session_ExpiryDate").SetAsDateTime(*date); });
    }
    ShowExpiry();
}

// ---------------------------------------------------------------------------

TFrmEditTrainerSimSession::TFrmEditTrainerSimSession(TDataModule1& dm, TRecordEditors& editors,
                                                     QWidget* parent)
    : TSimSessionEditor(dm, dm.TableSimSessionsTrainer, editors, parent) {
    setObjectName(QStringLiteral("FrmEditTrainerSimSession"));
    setWindowTitle(QStringLiteral("Simulator Session - Trainer"));

    EditDate = new QLineEdit;
    EditDate->setMaximumWidth(120);
    EditDate->setToolTip(QStringLiteral("Date of the session (up and down arrows: next and previous day)"));
    ComboSimulator = ListBox();
    BtnSimulators = Ellipsis(QStringLiteral("Edit the simulators"));
    EditLocation = new QLineEdit;
    auto* general = new QGroupBox(QStringLiteral("General"));
    auto* form = new QFormLayout(general);
    Row(form, QStringLiteral("&Date:"), EditDate);
    Row(form, QStringLiteral("&Simulator Code:"), ComboSimulator, WithButton(ComboSimulator, BtnSimulators));
    Row(form, QStringLiteral("Simulator &Location:"), EditLocation);

    auto* p1Group = new QGroupBox(QStringLiteral("P1"));
    auto* p2Group = new QGroupBox(QStringLiteral("P2"));
    BuildSeat(P1, p1Group, QStringLiteral("&Name:"), "P1");
    BuildSeat(P2, p2Group, QStringLiteral("N&ame:"), "P2");
    auto* seats = new QHBoxLayout;
    seats->addWidget(p1Group);
    seats->addWidget(p2Group);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(general);
    layout->addLayout(seats);

    p1_ = {P1.ComboName, "P1_ID", {.P1 = true}};
    p2_ = {P2.ComboName, "P2_ID", {.P2 = true}};

    TDataBinder& b = Binder();
    b.BindDate(EditDate, "Date");
    b.BindText(EditLocation, "Location");
    WatchDateKeys(EditDate, "Date");

    connect(ComboSimulator, &QComboBox::activated, this, [this] {
        if (ready_)
            SimulatorChosen(ChosenId(ComboSimulator));
    });
    connect(BtnSimulators, &QToolButton::clicked, this, [this] {
        const std::int32_t current = ChosenId(ComboSimulator);
        if (current <= 0)
            return;
        const std::int32_t id = ChooseSimulator(current);
        if (id > 0)
            SimulatorChosen(id);
        ShowSimulator(ComboSimulator, "Simulator_ID");
    });
    for (TCrewField* f : {&p1_, &p2_}) {
        connect(f->Combo->lineEdit(), &QLineEdit::editingFinished, this, [this, f] { CrewLeft(*f, false); });
        connect(f->Combo, &QComboBox::activated, this, [this, f] { CrewLeft(*f, false); });
    }
    connect(P1.BtnPilots, &QToolButton::clicked, this, [this] { OpenPilots(p1_); });
    connect(P2.BtnPilots, &QToolButton::clicked, this, [this] { OpenPilots(p2_); });
    connect(P1.BtnSessionTypes, &QToolButton::clicked, this,
            [this] { ChooseSessionType("P1_Session_Type"); });
    connect(P2.BtnSessionTypes, &QToolButton::clicked, this,
            [this] { ChooseSessionType("P2_Session_Type"); });
}

void TFrmEditTrainerSimSession::BuildSeat(TSeat& seat, QWidget* group, const QString& nameCaption,
                                          const std::string& prefix) {
    seat.ComboName = CrewBox(QStringLiteral("The pilot: choose or type a name"));
    seat.BtnPilots = Ellipsis(QStringLiteral("Edit the pilot"));
    seat.ComboSessionType = ListBox();
    seat.BtnSessionTypes = Ellipsis(QStringLiteral("Edit the session types"));
    seat.CheckPass = new QCheckBox(QStringLiteral("Pass"));
    seat.CheckLicenceSigned = new QCheckBox(QStringLiteral("Licence Signed"));
    seat.EditNotes = new QPlainTextEdit;
    seat.EditNotes->setTabChangesFocus(true);
    seat.EditNotes->setMinimumHeight(70);
    auto* form = new QFormLayout(group);
    Row(form, nameCaption, seat.ComboName, WithButton(seat.ComboName, seat.BtnPilots));
    Row(form, QStringLiteral("Type of check / session"), seat.ComboSessionType,
        WithButton(seat.ComboSessionType, seat.BtnSessionTypes));
    auto* checks = new QHBoxLayout;
    checks->addWidget(seat.CheckPass);
    checks->addWidget(seat.CheckLicenceSigned);
    checks->addStretch();
    form->addRow(checks);
    Row(form, QStringLiteral("Notes:"), seat.EditNotes);
    TDataBinder& b = Binder();
    b.BindLookup(seat.ComboSessionType, (prefix + "_Session_Type").c_str(), SessionTypeItems(Dm()));
    b.BindCheck(seat.CheckPass, (prefix + "_Pass").c_str());
    b.BindCheck(seat.CheckLicenceSigned, (prefix + "_Licence_Signed").c_str());
    b.BindMemo(seat.EditNotes, (prefix + "_Notes").c_str());
}

void TFrmEditTrainerSimSession::Prepare() {
    ready_ = false;
    ShowCrew(p1_);
    ShowCrew(p2_);
    ShowSimulator(ComboSimulator, "Simulator_ID");
    Binder().ReloadLookups();
    EditDate->setFocus();
    ready_ = true;
}

void TFrmEditTrainerSimSession::SimulatorChosen(std::int32_t id) {
    const TSimulator* simulator = id > 0 ? Dm().MemTables().MTSimulators.Find(id) : nullptr;
    const QString location = simulator ? simulator->Location : QString();
    const auto bytes = EncodeWindows1252(location);
    Write([&](udb::TUdbTable& t) {
        if (id > 0)
            t.FieldByName("Simulator_ID").SetAsInteger(id);
        else
            t.FieldByName("Simulator_ID").Clear();
        // The simulator's location becomes the session's.
        if (simulator)
            t.FieldByName("Location").SetAsString(bytes.value_or(std::string()));
    });
    Binder().Refresh();
}

void TFrmEditTrainerSimSession::OpenPilots(const TCrewField& field) {
    const std::int32_t current = ChosenId(field.Combo);
    if (current <= 0)
        return;
    TFrmPilots& editor = Editors().Pilots();
    udb::TUdbTable& pilots = editor.Table();
    if (!pilots.Active())
        return;
    RunCommand(Dm().GetPrompt(), [&] { pilots.Locate("PilotID", {udb::TValue(current)}); });
    if (RunRefEditor(editor) != QDialog::Accepted || pilots.IsEmpty())
        return;
    StorePilot(field, pilots.FieldByName("PilotID").AsInteger());
}

} // namespace skylore
