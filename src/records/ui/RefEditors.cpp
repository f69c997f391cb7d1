#include "RefEditors.h"

#include "DM.h"
#include "RecordList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace skylore {

namespace {

QLineEdit* Line(const QString& hint = {}) {
    auto* edit = new QLineEdit;
    edit->setToolTip(hint);
    return edit;
}

// A label with its accelerator, bound to the control it names.
void Row(QFormLayout* form, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    form->addRow(label, field);
}

QFormLayout* Form(QGroupBox* group) {
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QComboBox* LookupBox() {
    auto* box = new QComboBox;
    box->setMinimumContentsLength(20);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// The aircraft types by ICAO type, for the aircraft and simulator editors.
std::function<TLookupItems()> AircraftTypeItems(TDataModule1& dm) {
    return [&dm] {
        return ListRecords(dm.UdbDatabaseMain, "Aircraft_Types", "IndexOnAircraft_ICAO_TYPE", "Aircraft_Type_ID",
                           [](udb::TDataSet& row) { return FieldText(row, "Aircraft_ICAO_Type"); });
    };
}

QToolButton* Ellipsis(const QString& hint) {
    auto* button = new QToolButton;
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    return button;
}

QWidget* WithButton(QWidget* field, QToolButton* button) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field, 1);
    row->addWidget(button);
    return box;
}

} // namespace

// ---------------------------------------------------------------------------

TFrmCategories::TFrmCategories(TDataModule1& dm, QWidget* parent)
    : TRefEditor(dm, dm.TableAircraftCategories,
                 {.Caption = QStringLiteral("Aircraft Categories:"),
                  .List = TRefList::AircraftCategories,
                  .KeyField = "Aircraft_Category_ID",
                  .DisplayField = "Aircraft_Category_Name",
                  .AddClearsLookup = true},
                 parent) {
    setObjectName(QStringLiteral("FrmCategories"));
    AddText(QStringLiteral("You can use aircraft categories to put different aircraft types in the same "
                           "category, e.g. multi-engined aircraft, turbine aircraft, etc. You can then filter on "
                           "these categories."));
    QFormLayout* form = Form(AddGroup(QStringLiteral("Aircraft Categories:")));
    EditName = Line(QStringLiteral("Name of the category. (E.g. Multi)"));
    EditDescription = Line(QStringLiteral("Description of the category, e.g. Multi-engined aircraft"));
    Row(form, QStringLiteral("&Name:"), EditName);
    Row(form, QStringLiteral("&Description:"), EditDescription);
    Binder().BindText(EditName, "Aircraft_Category_Name");
    Binder().BindText(EditDescription, "Aircraft_Category_Description");
    SetFirstDetail(EditName);
}

// ---------------------------------------------------------------------------

TFrmAircraftTypes::TFrmAircraftTypes(TDataModule1& dm, QWidget* parent)
    : TRefEditor(dm, dm.TableAircraftTypes,
                 {.Caption = QStringLiteral("Aircraft Types:"),
                  .List = TRefList::AircraftTypes,
                  .KeyField = "Aircraft_Type_ID",
                  .DisplayField = "Aircraft_ICAO_Type",
                  .RelocateField = "Aircraft_ICAO_Type"},
                 parent) {
    setObjectName(QStringLiteral("FrmAircraftTypes"));
    QFormLayout* general = Form(AddGroup(QStringLiteral("General Properties:")));
    EditICAOType = Line(QStringLiteral("ICAO type identifier, e.g. B733"));
    EditDescription = Line(QStringLiteral("Description of the type, e.g. Boeing 737-300"));
    ComboCategory = LookupBox();
    Row(general, QStringLiteral("&ICAO Type:"), EditICAOType);
    Row(general, QStringLiteral("Type &Description:"), EditDescription);
    Row(general, QStringLiteral("&Aircraft Category:"), ComboCategory);

    QGroupBox* specificsGroup = AddGroup(QStringLiteral("Type Specifics:"));
    QFormLayout* specifics = Form(specificsGroup);
    ComboPropulsion = new QComboBox;
    ComboPropulsion->addItems({QStringLiteral("Glider"), QStringLiteral("Jet"), QStringLiteral("Piston"),
                               QStringLiteral("Turbine"), QStringLiteral("Turbo-Prop")});
    SpinMTOM = new QSpinBox;
    SpinMTOM->setRange(0, 999999);
    SpinCruiseSpeed = new QSpinBox;
    SpinCruiseSpeed->setRange(0, 2000);
    auto* speed = new QWidget;
    auto* speedRow = new QHBoxLayout(speed);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->addWidget(SpinCruiseSpeed);
    speedRow->addWidget(new QLabel(QStringLiteral("Knots")));
    speedRow->addStretch();
    Row(specifics, QStringLiteral("&Propulsion:"), ComboPropulsion);
    Row(specifics, QStringLiteral("&MTOM:"), SpinMTOM);
    auto* speedLabel = new QLabel(QStringLiteral("Cruise &Speed:"));
    speedLabel->setBuddy(SpinCruiseSpeed);
    specifics->addRow(speedLabel, speed);
    CheckComplex = new QCheckBox(QStringLiteral("Co&mplex"));
    CheckMultiCrew = new QCheckBox(QStringLiteral("M&ulti-Crew"));
    CheckMultiEngine = new QCheckBox(QStringLiteral("Multi-&Engine"));
    CheckRetractable = new QCheckBox(QStringLiteral("&Rectractable"));
    CheckTaildragger = new QCheckBox(QStringLiteral("&Taildragger"));
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {CheckComplex, CheckMultiCrew, CheckMultiEngine, CheckRetractable, CheckTaildragger})
        checks->addWidget(c);
    specifics->addRow(checks);

    QFormLayout* entry = Form(AddGroup(QStringLiteral("Data Entry Options:")));
    CheckInstrument = new QCheckBox(QStringLiteral("&Log all time on this aircraft type as instrument flying."));
    entry->addRow(CheckInstrument);
    ComboDefaultHoc = LookupBox();
    ComboDefaultCategory = LookupBox();
    ComboDefaultApproach = LookupBox();
    Row(entry, QStringLiteral("De&fault operating capacity:"), ComboDefaultHoc);
    Row(entry, QStringLiteral("Default Flight Categor&y:"), ComboDefaultCategory);
    Row(entry, QStringLiteral("Default Approac&h Type:"), ComboDefaultApproach);

    TDataBinder& b = Binder();
    b.BindText(EditICAOType, "Aircraft_ICAO_Type");
    b.BindText(EditDescription, "Aircraft_Type_Description");
    b.BindLookup(ComboCategory, "Aircraft_Category_ID", [&dm] {
        return ListRecords(dm.UdbDatabaseMain, "Aircraft_Categories", "IndexOnCategoryName",
                           "Aircraft_Category_ID", [](udb::TDataSet& row) {
                               const QString name = FieldText(row, "Aircraft_Category_Name");
                               const QString description = FieldText(row, "Aircraft_Category_Description");
                               return description.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + description;
                           });
    });
    b.BindChoice(ComboPropulsion, "EngineType");
    b.BindInteger(SpinMTOM, "MTOW");
    b.BindInteger(SpinCruiseSpeed, "CruiseSpeedKnots");
    b.BindCheck(CheckComplex, "Complex");
    b.BindCheck(CheckMultiCrew, "Multicrew");
    b.BindCheck(CheckMultiEngine, "MultiEngine");
    b.BindCheck(CheckRetractable, "Retractable");
    b.BindCheck(CheckTaildragger, "Taildragger");
    b.BindCheck(CheckInstrument, "LogAsInstrumentTime");
    b.BindLookup(ComboDefaultHoc, "DefaultHOC", [&dm] {
        return ListRecords(dm.UdbDatabaseMain, "HOC", "IndexOnHOC_ID", "HOC_ID",
                           [](udb::TDataSet& row) { return FieldText(row, "HOC"); });
    });
    b.BindLookup(ComboDefaultCategory, "DefaultFlightCategory", [&dm] {
        return ListRecords(dm.UdbDatabaseMain, "FlightCategories", "TableFlightCategoriesIndex1",
                           "FLIGHT_CATEGORY_ID",
                           [](udb::TDataSet& row) { return FieldText(row, "FLIGHT_CATEGORY_DESCRIPTION"); });
    });
    b.BindLookup(ComboDefaultApproach, "defaultApproachType", [&dm] {
        return ListRecords(dm.UdbDatabaseMain, "Approach_Types", "ApproachTypeName", "Approach_Type_ID",
                           [](udb::TDataSet& row) { return FieldText(row, "Approach_Type_Name"); });
    });
    SetFirstDetail(EditICAOType);
}

// ---------------------------------------------------------------------------

void TTypeChooser::Open(TRefEditor& editor, TFrmAircraftTypes& types, const char* typeField) {
    udb::TUdbTable& table = editor.Table();
    udb::TUdbTable& typeTable = types.Table();
    if (!table.Active() || !typeTable.Active())
        return;
    const udb::TField& current = table.FieldByName(typeField);
    if (!current.IsNull() && current.AsInteger() != 0)
        typeTable.Locate("Aircraft_Type_ID", {udb::TValue(current.AsInteger())});
    if (types.exec() != QDialog::Accepted)
        return;
    editor.Binder().ReloadLookups();
    if (typeTable.IsEmpty())
        return;
    const std::int32_t chosen = typeTable.FieldByName("Aircraft_Type_ID").AsInteger();
    try {
        if (table.State() != udb::dsInsert && table.State() != udb::dsEdit)
            table.Edit();
        table.FieldByName(typeField).SetAsInteger(chosen);
    } catch (const udb::EAbort&) {
    } catch (const std::exception& e) {
        if (editor.Binder().OnError)
            editor.Binder().OnError(e);
    }
}

TFrmAircraft::TFrmAircraft(TDataModule1& dm, TFrmAircraftTypes& types, QWidget* parent)
    : TRefEditor(dm, dm.TableAircraft,
                 {.Caption = QStringLiteral("Aircraft:"),
                  .List = TRefList::Aircraft,
                  .KeyField = "Aircraft_ID",
                  .DisplayField = "Aircraft_Registration",
                  .RelocateField = "Aircraft_Registration"},
                 parent) {
    setObjectName(QStringLiteral("FrmAircraft"));
    QFormLayout* form = Form(AddGroup(QStringLiteral("Details:")));
    EditRegistration = Line(QStringLiteral("Registration (Tail number)"));
    ComboType = LookupBox();
    BtnTypes = Ellipsis(QStringLiteral("Edit the aircraft types"));
    CheckVisible = new QCheckBox(QStringLiteral("This aircraft is &visible in lists."));
    Row(form, QStringLiteral("&Registration:"), EditRegistration);
    auto* typeLabel = new QLabel(QStringLiteral("&Type:"));
    typeLabel->setBuddy(ComboType);
    form->addRow(typeLabel, WithButton(ComboType, BtnTypes));
    form->addRow(CheckVisible);
    Binder().BindText(EditRegistration, "Aircraft_Registration");
    Binder().BindLookup(ComboType, "Aircraft_Type_ID", AircraftTypeItems(dm));
    Binder().BindCheck(CheckVisible, "Visible");
    connect(BtnTypes, &QToolButton::clicked, this,
            [this, &types] { TTypeChooser::Open(*this, types, "Aircraft_Type_ID"); });
    SetFirstDetail(EditRegistration);
}

// ---------------------------------------------------------------------------

TFrmPilots::TFrmPilots(TDataModule1& dm, QWidget* parent)
    : TRefEditor(dm, dm.TablePilots,
                 {.Caption = QStringLiteral("Pilots"),
                  .List = TRefList::Pilots,
                  .KeyField = "PilotID",
                  .DisplayField = "Name",
                  .Keys = false,
                  .AddClearsLookup = true,
                  .ShowLocks = true,
                  .MovesLock = false},
                 parent) {
    setObjectName(QStringLiteral("FrmPilots"));
    QFormLayout* form = Form(AddGroup(QStringLiteral("Details:")));
    EditName = Line(QStringLiteral("Name of the pilot"));
    CheckVisible = new QCheckBox(QStringLiteral("This pilot is &visible in lists:"));
    EditNotes = new QPlainTextEdit;
    EditNotes->setTabChangesFocus(true);
    EditNotes->setMinimumHeight(80);
    CheckP1 = new QCheckBox(QStringLiteral("P1"));
    CheckP2 = new QCheckBox(QStringLiteral("P2"));
    CheckTriTre = new QCheckBox(QStringLiteral("TRI / TRE"));
    Row(form, QStringLiteral("&Name:"), EditName);
    form->addRow(CheckVisible);
    Row(form, QStringLiteral("No&tes:"), EditNotes);
    auto* roles = new QHBoxLayout;
    roles->addWidget(CheckP1);
    roles->addWidget(CheckP2);
    roles->addWidget(CheckTriTre);
    roles->addStretch();
    form->addRow(roles);
    Binder().BindText(EditName, "Name");
    Binder().BindCheck(CheckVisible, "Visible");
    Binder().BindMemo(EditNotes, "Notes");
    Binder().BindCheck(CheckP1, "P1");
    Binder().BindCheck(CheckP2, "P2");
    Binder().BindCheck(CheckTriTre, "TRITRE");
    SetFirstDetail(EditName);
}

void TFrmPilots::NewRecord() {
    Table().FieldByName("Visible").SetAsBoolean(true);
}

// ---------------------------------------------------------------------------

TFrmHoc::TFrmHoc(TDataModule1& dm, QWidget* parent)
    : TRefEditor(dm, dm.TableHOC,
                 {.Caption = QStringLiteral("Operating Capacities"),
                  .List = TRefList::OperatingCapacities,
                  .KeyField = "HOC_ID",
                  .DisplayField = "HOC",
                  .KeysOnlyWhileLocked = true},
                 parent) {
    setObjectName(QStringLiteral("FrmHoc"));
    QGroupBox* capacity = AddGroup(QStringLiteral("Operating Capacity"));
    auto* layout = new QVBoxLayout(capacity);
    auto* form = new QFormLayout;
    EditCapacity = Line(QStringLiteral("Operating Capacity, e.g. 'P1' or 'DUAL'"));
    Row(form, QStringLiteral("C&apacity:"), EditCapacity);
    layout->addLayout(form);
    layout->addWidget(
        new QLabel(QStringLiteral("Log the flighttime for flights using this capacity in the following column(s):")));
    CheckPIC = new QCheckBox(QStringLiteral("&Pilot-in-command"));
    CheckCoPilot = new QCheckBox(QStringLiteral("&Co-Pilot"));
    CheckDual = new QCheckBox(QStringLiteral("&Dual"));
    CheckInstructor = new QCheckBox(QStringLiteral("&Instructor"));
    auto* columns = new QHBoxLayout;
    for (QCheckBox* c : {CheckPIC, CheckCoPilot, CheckDual, CheckInstructor})
        columns->addWidget(c);
    columns->addStretch();
    layout->addLayout(columns);

    QGroupBox* correction = AddGroup(QStringLiteral("Time Correction:"));
    auto* grid = new QVBoxLayout(correction);
    grid->addWidget(new QLabel(QStringLiteral("When this operating capacity is selected, adjust the times by:")));
    SpinMinutes = new QSpinBox;
    SpinMinutes->setRange(0, 1440);
    SpinFactor = new QDoubleSpinBox;
    SpinFactor->setRange(0.0, 10.0);
    SpinFactor->setSingleStep(0.1);
    SpinFactor->setDecimals(2);
    auto* subtract = new QHBoxLayout;
    auto* subtractLabel = new QLabel(QStringLiteral("subtracting"));
    subtractLabel->setBuddy(SpinMinutes);
    subtract->addWidget(subtractLabel);
    subtract->addWidget(SpinMinutes);
    subtract->addWidget(new QLabel(QStringLiteral("minutes from the block time")));
    subtract->addStretch();
    auto* multiply = new QHBoxLayout;
    auto* multiplyLabel = new QLabel(QStringLiteral("multiplying by"));
    multiplyLabel->setBuddy(SpinFactor);
    multiply->addWidget(multiplyLabel);
    multiply->addWidget(SpinFactor);
    multiply->addStretch();
    grid->addLayout(subtract);
    grid->addLayout(multiply);

    TDataBinder& b = Binder();
    b.BindText(EditCapacity, "HOC");
    b.BindCheck(CheckPIC, "LOGASPIC");
    b.BindCheck(CheckCoPilot, "LOGASCOPILOT");
    b.BindCheck(CheckDual, "LOGASDUAL");
    b.BindCheck(CheckInstructor, "LOGASINSTRUCTOR");
    b.BindInteger(SpinMinutes, "minutesToSubtract");
    b.BindFloat(SpinFactor, "timeFactor");
    SetFirstDetail(EditCapacity);
}

void TFrmHoc::NewRecord() {
    Table().FieldByName("minutesToSubtract").SetAsInteger(0);
    Table().FieldByName("timeFactor").SetAsFloat(1.0);
}

// ---------------------------------------------------------------------------

TFrmFlightCategories::TFrmFlightCategories(TDataModule1& dm, QWidget* parent)
    : TRefEditor(dm, dm.TableFlightCategories,
                 {.Caption = QStringLiteral("Flight Categories"),
                  .List = TRefList::FlightCategories,
                  .KeyField = "FLIGHT_CATEGORY_ID",
                  .DisplayField = "FLIGHT_CATEGORY_DESCRIPTION",
                  .AddCaption = QStringLiteral("New")},
                 parent) {
    setObjectName(QStringLiteral("FrmFlightCategories"));
    AddText(QStringLiteral("You can assign a category to each flight. You can use categories\n"
                           "to differentiate between types of flight, for instance - instruction\n"
                           "given or received, work or leisure, flight review, etc."));
    QFormLayout* form = Form(AddGroup(QStringLiteral("Category:")));
    EditName = Line();
    Row(form, QStringLiteral("Category &Name:"), EditName);
    Binder().BindText(EditName, "FLIGHT_CATEGORY_DESCRIPTION");
    SetFirstDetail(EditName);
}

// ---------------------------------------------------------------------------

TFrmSimulators::TFrmSimulators(TDataModule1& dm, TFrmAircraftTypes& types, QWidget* parent)
    : TRefEditor(dm, dm.TableSimulators,
                 {.Caption = QStringLiteral("Simulators"),
                  .List = TRefList::Simulators,
                  .KeyField = "Simulator_ID",
                  .DisplayField = "Simulator_Code",
                  .Keys = false},
                 parent) {
    setObjectName(QStringLiteral("FrmSimulators"));
    QFormLayout* form = Form(AddGroup(QStringLiteral("Details:")));
    EditCode = Line();
    ComboType = LookupBox();
    BtnTypes = Ellipsis(QStringLiteral("Edit the aircraft types"));
    EditLocation = Line();
    CheckVisible = new QCheckBox(QStringLiteral("This simulator is &visible in lists."));
    Row(form, QStringLiteral("&Simulator Code:"), EditCode);
    auto* typeLabel = new QLabel(QStringLiteral("Aircraft &Type:"));
    typeLabel->setBuddy(ComboType);
    form->addRow(typeLabel, WithButton(ComboType, BtnTypes));
    Row(form, QStringLiteral("&Location:"), EditLocation);
    form->addRow(CheckVisible);
    Binder().BindText(EditCode, "Simulator_Code");
    Binder().BindLookup(ComboType, "Simulator_Aircraft_Type_ID", AircraftTypeItems(dm));
    Binder().BindText(EditLocation, "Location");
    Binder().BindCheck(CheckVisible, "Simulator_Visible");
    connect(BtnTypes, &QToolButton::clicked, this,
            [this, &types] { TTypeChooser::Open(*this, types, "Simulator_Aircraft_Type_ID"); });
    SetFirstDetail(EditCode);
}

void TFrmSimulators::NewRecord() {
    Table().FieldByName("Simulator_Visible").SetAsBoolean(true);
}

// ---------------------------------------------------------------------------

TFrmSimSessionTypes::TFrmSimSessionTypes(TDataModule1& dm, QWidget* parent)
    : TRefEditor(dm, dm.TableSimSessionTypes,
                 {.Caption = QStringLiteral("Simulator Session Types"),
                  .List = TRefList::SimSessionTypes,
                  .KeyField = "ID",
                  .DisplayField = "Session_Type",
                  .Keys = false,
                  .ShowLocks = true,
                  .MovesLock = false},
                 parent) {
    setObjectName(QStringLiteral("FrmSimSessionTypes"));
    QFormLayout* form = Form(AddGroup(QStringLiteral("Details:")));
    EditSessionType = Line();
    Row(form, QStringLiteral("&Session Type:"), EditSessionType);
    Binder().BindText(EditSessionType, "Session_Type");
    SetFirstDetail(EditSessionType);
}

} // namespace skylore
