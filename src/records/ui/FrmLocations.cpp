#include "FrmLocations.h"

#include "Airports.h"
#include "Coordinates.h"
#include "DM.h"
#include "DataBinder.h"
#include "EditorParts.h"
#include "FrmDelete.h"
#include "FrmSearchLocation.h"
#include "Prompt.h"
#include "Settings.h"
#include "TimeHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace skylore {

TFrmLocations::TFrmLocations(TDataModule1& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmLocations"));
    setWindowTitle(QStringLiteral("Locations"));
    ConfirmDelete = [this] { return TFrmDelete::Confirm(this); };
    search_ = new TFrmSearchLocation(dm_.Airports(), dm_.GetPrompt(), this);
    RunSearch = [this] { return search_->exec() == QDialog::Accepted; };

    auto* toolBar = new QToolBar;
    toolBar->setFocusPolicy(Qt::NoFocus);
    auto action = [&](QStyle::StandardPixmap icon, const QString& text, const QString& hint) {
        return AddToolAction(toolBar, icon, text, hint);
    };
    ActionFirst = action(QStyle::SP_MediaSkipBackward, QStringLiteral("First"),
                         QStringLiteral("Move to the first airport in the database"));
    ActionPrior = action(QStyle::SP_MediaSeekBackward, QStringLiteral("Previous"),
                         QStringLiteral("Move to the previous airport in the database"));
    ActionNext = action(QStyle::SP_MediaSeekForward, QStringLiteral("Next"),
                        QStringLiteral("Move to the next airport in the database"));
    ActionLast = action(QStyle::SP_MediaSkipForward, QStringLiteral("Last"),
                        QStringLiteral("Move to the last airport in the database"));
    toolBar->addSeparator();
    ActionAdd = action(QStyle::SP_FileIcon, QStringLiteral("Add"), QStringLiteral("Add a new airport to the database"));
    ActionDelete = action(QStyle::SP_TrashIcon, QStringLiteral("Delete"),
                          QStringLiteral("Delete this airport from the database"));
    ActionSearch = action(QStyle::SP_FileDialogContentsView, QStringLiteral("Search"),
                          QStringLiteral("Find an airport by name or IATA or ICAO identifier"));
    ActionEdit = action(QStyle::SP_FileDialogDetailedView, QStringLiteral("Edit"),
                        QStringLiteral("Edit the currenly selected airport"));
    ActionEdit->setCheckable(true);
    KeepButtonsOutOfTabOrder(toolBar);
    connect(ActionFirst, &QAction::triggered, this, [this] { First(); });
    connect(ActionPrior, &QAction::triggered, this, [this] { Prior(); });
    connect(ActionNext, &QAction::triggered, this, [this] { Next(); });
    connect(ActionLast, &QAction::triggered, this, [this] { Last(); });
    connect(ActionAdd, &QAction::triggered, this, [this] { Add(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { Delete(); });
    connect(ActionSearch, &QAction::triggered, this, [this] { Search(); });
    connect(ActionEdit, &QAction::triggered, this, [this] { ToggleEdit(); });

    auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };

    auto* general = new QGroupBox(QStringLiteral("General Properties:"));
    auto* generalForm = new QFormLayout(general);
    EditName = new QLineEdit;
    generalForm->addRow(label(QStringLiteral("&Name:"), EditName), EditName);

    auto* codes = new QGroupBox(QStringLiteral("ICAO / IATA identifiers:"));
    auto* codesForm = new QFormLayout(codes);
    EditICAO = new QLineEdit;
    EditIATA = new QLineEdit;
    codesForm->addRow(label(QStringLiteral("&ICAO:"), EditICAO), EditICAO);
    codesForm->addRow(label(QStringLiteral("I&ATA:"), EditIATA), EditIATA);

    auto* location = new QGroupBox(QStringLiteral("Location:"));
    auto* grid = new QGridLayout(location);
    auto spin = [](int maximum, const QString& suffix) {
        auto* s = new QSpinBox;
        s->setRange(0, maximum);
        s->setSuffix(suffix);
        return s;
    };
    SpinLatDeg = spin(90, QStringLiteral("\u00b0"));
    SpinLatMin = spin(59, QStringLiteral("'"));
    SpinLonDeg = spin(180, QStringLiteral("\u00b0"));
    SpinLonMin = spin(59, QStringLiteral("'"));
    ComboLatHem = new QComboBox;
    ComboLatHem->addItems({QStringLiteral("North"), QStringLiteral("South")});
    ComboLonHem = new QComboBox;
    ComboLonHem->addItems({QStringLiteral("East"), QStringLiteral("West")});
    SpinLatDeg->setAccessibleName(QStringLiteral("Latitude degrees"));
    SpinLatMin->setAccessibleName(QStringLiteral("Latitude minutes"));
    ComboLatHem->setAccessibleName(QStringLiteral("Latitude hemisphere"));
    SpinLonDeg->setAccessibleName(QStringLiteral("Longitude degrees"));
    SpinLonMin->setAccessibleName(QStringLiteral("Longitude minutes"));
    ComboLonHem->setAccessibleName(QStringLiteral("Longitude hemisphere"));
    grid->addWidget(label(QStringLiteral("La&titude:"), SpinLatDeg), 0, 0);
    grid->addWidget(SpinLatDeg, 0, 1);
    grid->addWidget(SpinLatMin, 0, 2);
    grid->addWidget(ComboLatHem, 0, 3);
    grid->addWidget(label(QStringLiteral("L&ongitude:"), SpinLonDeg), 1, 0);
    grid->addWidget(SpinLonDeg, 1, 1);
    grid->addWidget(SpinLonMin, 1, 2);
    grid->addWidget(ComboLonHem, 1, 3);
    grid->setColumnStretch(4, 1);

    auto* daylight = new QGroupBox(QStringLiteral("Daylight Period:"));
    auto* dayForm = new QFormLayout(daylight);
    DateDaylight = new QDateEdit(QDate::currentDate());
    DateDaylight->setCalendarPopup(true);
    DateDaylight->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    LabelSunrise = new QLabel(QStringLiteral("N/A"));
    LabelSunset = new QLabel(QStringLiteral("N/A"));
    dayForm->addRow(label(QStringLiteral("&Date:"), DateDaylight), DateDaylight);
    dayForm->addRow(new QLabel(QStringLiteral("Sunrise:")), LabelSunrise);
    dayForm->addRow(new QLabel(QStringLiteral("Sunset:")), LabelSunset);
    // Shown when night is defined by civil twilight.
    LabelCivilDawn = new QLabel(QStringLiteral("N/A"));
    LabelCivilDusk = new QLabel(QStringLiteral("N/A"));
    auto* dawnCaption = new QLabel(QStringLiteral("Civil dawn:"));
    auto* duskCaption = new QLabel(QStringLiteral("Civil dusk:"));
    dayForm->addRow(dawnCaption, LabelCivilDawn);
    dayForm->addRow(duskCaption, LabelCivilDusk);
    civilRows_ = {dawnCaption, duskCaption, LabelCivilDawn, LabelCivilDusk};
    dayForm->addRow(new QLabel(QStringLiteral("(Times in UTC)")));

    BtnOk = new QPushButton(QStringLiteral("&Ok"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"));
    connect(BtnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelEdit(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(general);
    left->addWidget(codes);
    left->addWidget(location);
    columns->addLayout(left, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(daylight);
    right->addStretch();
    columns->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolBar);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    dataGroups_ = {general, codes, location};

    binder_ = new TDataBinder(dm_.TableLocations, dm_.GetPrompt(), this);
    binder_->BindText(EditName, "NAME");
    binder_->BindText(EditICAO, "ICAO");
    binder_->BindText(EditIATA, "IATA");
    binder_->OnError = [this](const std::exception& e) { ShowFailure(dm_.GetPrompt(), e); };

    // Any change the user makes to the position marks it for storing.
    const auto changed = [this] {
        if (!showing_)
            positionChanged_ = true;
    };
    for (QSpinBox* s : {SpinLatDeg, SpinLatMin, SpinLonDeg, SpinLonMin})
        connect(s, &QSpinBox::valueChanged, this, changed);
    for (QComboBox* c : {ComboLatHem, ComboLonHem})
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    connect(DateDaylight, &QDateEdit::dateChanged, this, [this] { RefreshDaylight(); });

    calc_.SetDayStartsBeforeSR(0);
    calc_.SetDayEndsAfterSS(0);
    calc_.SetNightDefinition(GlobalSettings().NightDefinition == 1 ? TNightDefinition::CivilTwilight
                                                                   : TNightDefinition::Offset);
    SetEditLock(true);
    ShowPosition();
    RefreshDaylight();
}

bool TFrmLocations::Editing() const {
    const udb::TDataSetState state = dm_.TableLocations.State();
    return state == udb::dsEdit || state == udb::dsInsert;
}

bool TFrmLocations::Guarded(const std::function<void()>& command) {
    return RunCommand(dm_.GetPrompt(), command);
}

void TFrmLocations::SetEditLock(bool locked) {
    editLock_ = locked;
    for (QGroupBox* g : dataGroups_)
        g->setEnabled(!locked);
    const QSignalBlocker block(ActionEdit);
    ActionEdit->setChecked(!locked);
}

void TFrmLocations::ShowPosition() {
    showing_ = true;
    SpinLatDeg->setValue(0);
    SpinLatMin->setValue(0);
    SpinLonDeg->setValue(0);
    SpinLonMin->setValue(0);
    ComboLatHem->setCurrentIndex(-1);
    ComboLonHem->setCurrentIndex(-1);
    udb::TUdbTable& table = dm_.TableLocations;
    if (table.Active() && !table.IsEmpty()) {
        const udb::TField& lat = table.FieldByName("WGS_DLAT");
        const udb::TField& lon = table.FieldByName("WGS_DLON");
        if (!lat.IsNull() && !lon.IsNull()) {
            const TDegreesMinutes la = ToDegreesMinutes(lat.AsFloat());
            const TDegreesMinutes lo = ToDegreesMinutes(lon.AsFloat());
            SpinLatDeg->setValue(la.Degrees);
            SpinLatMin->setValue(la.Minutes);
            ComboLatHem->setCurrentIndex(la.Negative ? 1 : 0);
            SpinLonDeg->setValue(lo.Degrees);
            SpinLonMin->setValue(lo.Minutes);
            ComboLonHem->setCurrentIndex(lo.Negative ? 1 : 0);
        }
    }
    positionChanged_ = false;
    showing_ = false;
}

void TFrmLocations::StorePosition() {
    if (!positionChanged_)
        return;
    udb::TUdbTable& table = dm_.TableLocations;
    if (!table.Active())
        return;
    const double lat = FromDegreesMinutes({SpinLatDeg->value(), SpinLatMin->value(), ComboLatHem->currentIndex() == 1});
    const double lon = FromDegreesMinutes({SpinLonDeg->value(), SpinLonMin->value(), ComboLonHem->currentIndex() == 1});
    // A failure is shown and the editor goes on; the position stays marked
    // as changed so that the next store tries again.
    if (Guarded([&] {
            if (!Editing())
                table.Edit();
            table.FieldByName("WGS_DLAT").SetAsFloat(lat);
            table.FieldByName("WGS_DLON").SetAsFloat(lon);
            table.Post();
        }))
        positionChanged_ = false;
}

void TFrmLocations::RefreshDaylight() {
    std::optional<double> lat, lon;
    udb::TUdbTable& table = dm_.TableLocations;
    if (table.Active() && !table.IsEmpty() && dm_.LocationsOpen) {
        const udb::TField& la = table.FieldByName("WGS_DLAT");
        const udb::TField& lo = table.FieldByName("WGS_DLON");
        if (!la.IsNull())
            lat = la.AsFloat();
        if (!lo.IsNull())
            lon = lo.AsFloat();
    }
    const QDate d = DateDaylight->date();
    const TDaylightTexts texts = DaylightTexts(calc_, lat, lon, EncodeDate(d.year(), d.month(), d.day()));
    LabelSunrise->setText(texts.Sunrise);
    LabelSunset->setText(texts.Sunset);
    LabelCivilDawn->setText(texts.CivilDawn);
    LabelCivilDusk->setText(texts.CivilDusk);
    for (QLabel* l : civilRows_)
        l->setVisible(calc_.NightDefinition() == TNightDefinition::CivilTwilight);
}

void TFrmLocations::Move(const std::function<void()>& move) {
    if (!dm_.TableLocations.Active())
        return;
    StorePosition();
    Guarded(move);
    ShowPosition();
    RefreshDaylight();
}

void TFrmLocations::First() {
    Move([this] { dm_.TableLocations.First(); });
}
void TFrmLocations::Prior() {
    Move([this] { dm_.TableLocations.Prior(); });
}
void TFrmLocations::Next() {
    Move([this] { dm_.TableLocations.Next(); });
}
void TFrmLocations::Last() {
    Move([this] { dm_.TableLocations.Last(); });
}

void TFrmLocations::Add() {
    if (!dm_.TableLocations.Active())
        return;
    StorePosition();
    if (!Guarded([this] { dm_.TableLocations.Append(); }))
        return;
    ShowPosition();
    RefreshDaylight();
    SetEditLock(false);
    EditICAO->setFocus();
}

void TFrmLocations::Delete() {
    udb::TUdbTable& table = dm_.TableLocations;
    if (!table.Active() || (table.IsEmpty() && table.State() != udb::dsInsert))
        return;
    if (!ConfirmDelete())
        return;
    StorePosition();
    Guarded([&table] {
        if (table.State() == udb::dsInsert) {
            table.Cancel();
            return;
        }
        if (table.State() == udb::dsEdit)
            table.Cancel();
        table.Delete();
    });
    ShowPosition();
    RefreshDaylight();
}

void TFrmLocations::Search() {
    if (!dm_.TableLocations.Active())
        return;
    StorePosition();
    if (Editing() && !Guarded([this] { dm_.TableLocations.CheckBrowseMode(); }))
        return;
    if (!RunSearch())
        return;
    ShowPosition();
    RefreshDaylight();
}

void TFrmLocations::ToggleEdit() {
    SetEditLock(!editLock_);
    RefreshDaylight();
}

void TFrmLocations::Ok() {
    StorePosition();
    if (Editing() && !Guarded([this] { dm_.TableLocations.Post(); }))
        return;
    SetEditLock(true);
    QDialog::accept();
}

void TFrmLocations::CancelEdit() {
    if (Editing())
        Guarded([this] { dm_.TableLocations.Cancel(); });
    positionChanged_ = false;
    SetEditLock(true);
    QDialog::reject();
}

void TFrmLocations::reject() {
    CancelEdit();
}

void TFrmLocations::showEvent(QShowEvent* event) {
    binder_->Refresh();
    ShowPosition();
    RefreshDaylight();
    SetEditLock(true);
    BtnOk->setFocus();
    QDialog::showEvent(event);
}

} // namespace skylore
