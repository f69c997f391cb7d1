#include "RecordEditors.h"

#include "DM.h"
#include "FrmLocations.h"
#include "FrmNewJob.h"
#include "RefEditors.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace skylore {

TRecordEditors::TRecordEditors(TDataModule1& dm, QWidget* parent) : QObject(parent), dm_(dm), parent_(parent) {}

TRecordEditors::~TRecordEditors() = default;

template <class T, class... A> T& TRecordEditors::Get(std::unique_ptr<T>& slot, A&... args) {
    if (!slot)
        slot = std::make_unique<T>(dm_, args..., parent_);
    return *slot;
}

TFrmCategories& TRecordEditors::Categories() {
    return Get(categories_);
}
TFrmAircraftTypes& TRecordEditors::AircraftTypes() {
    return Get(aircraftTypes_);
}
TFrmAircraft& TRecordEditors::Aircraft() {
    TFrmAircraftTypes& types = AircraftTypes();
    return Get(aircraft_, types);
}
TFrmPilots& TRecordEditors::Pilots() {
    return Get(pilots_);
}
TFrmHoc& TRecordEditors::Hoc() {
    return Get(hoc_);
}
TFrmFlightCategories& TRecordEditors::FlightCategories() {
    return Get(flightCategories_);
}
TFrmSimulators& TRecordEditors::Simulators() {
    TFrmAircraftTypes& types = AircraftTypes();
    return Get(simulators_, types);
}
TFrmSimSessionTypes& TRecordEditors::SimSessionTypes() {
    return Get(simSessionTypes_);
}
TFrmLocations& TRecordEditors::Locations() {
    return Get(locations_);
}
TFrmNewJob& TRecordEditors::NewJob() {
    return Get(newJob_);
}

namespace {

QMenu* MenuNamed(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return bar->addMenu(title);
}

} // namespace

void TRecordEditors::AddMenus(QMenuBar* bar) {
    auto add = [this](QMenu* menu, const QString& text, const char* name, auto open) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, open] { (this->*open)().exec(); });
        fileActions_.push_back(a);
    };
    QMenu* database = MenuNamed(bar, QStringLiteral("&Database"));
    add(database, QStringLiteral("Aircraft categories..."), "ActionDatabaseAircraftcategories",
        &TRecordEditors::Categories);
    add(database, QStringLiteral("Aircraft Types..."), "ActionDatabaseAircraftTypes", &TRecordEditors::AircraftTypes);
    add(database, QStringLiteral("Aircraft..."), "ActionDatabaseAircraft", &TRecordEditors::Aircraft);
    add(database, QStringLiteral("Flight Categories..."), "ActionDatabaseFlightCategories",
        &TRecordEditors::FlightCategories);
    add(database, QStringLiteral("Operating Capacities..."), "ActionDatabaseHOC", &TRecordEditors::Hoc);
    add(database, QStringLiteral("Locations..."), "ActionDatabaseLocations", &TRecordEditors::Locations);
    add(database, QStringLiteral("Pilots..."), "ActionDatabasePilots", &TRecordEditors::Pilots);
    QMenu* simulator = MenuNamed(bar, QStringLiteral("&Simulator"));
    add(simulator, QStringLiteral("Simulators..."), "ActionSimulatorSimulators", &TRecordEditors::Simulators);
    add(simulator, QStringLiteral("Session Types..."), "ActionSimulatorSessionTypes",
        &TRecordEditors::SimSessionTypes);
    QMenu* tools = MenuNamed(bar, QStringLiteral("&Tools"));
    add(tools, QStringLiteral("New Job..."), "ActionToolsNewJob", &TRecordEditors::NewJob);
    UpdateActions();
}

void TRecordEditors::UpdateActions() {
    for (QAction* a : fileActions_)
        a->setEnabled(dm_.DatabaseOpen);
}

} // namespace skylore
