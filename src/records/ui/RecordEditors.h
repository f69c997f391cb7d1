// The reference-list editors of one program window, each created on first
// use and reused, and the menus that open them.
#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QMenuBar;
class QWidget;
class QAction;

namespace skylore {

class TDataModule1;
class TFrmAircraft;
class TFrmAircraftTypes;
class TFrmCategories;
class TFrmFlightCategories;
class TFrmHoc;
class TFrmLocations;
class TFrmNewJob;
class TFrmPilots;
class TFrmSimSessionTypes;
class TFrmSimulators;

class TRecordEditors : public QObject {
public:
    TRecordEditors(TDataModule1& dm, QWidget* parent);
    ~TRecordEditors() override;

    TFrmCategories& Categories();
    TFrmAircraftTypes& AircraftTypes();
    TFrmAircraft& Aircraft();
    TFrmPilots& Pilots();
    TFrmHoc& Hoc();
    TFrmFlightCategories& FlightCategories();
    TFrmSimulators& Simulators();
    TFrmSimSessionTypes& SimSessionTypes();
    TFrmLocations& Locations();
    TFrmNewJob& NewJob();

    // Adds "&Database", "&Simulator" and "&Tools" menus (or their entries
    // into existing ones) whose commands open the editors; they are enabled
    // while a flight log is open (see UpdateActions).
    void AddMenus(QMenuBar* bar);
    void UpdateActions();

private:
    template <class T, class... A> T& Get(std::unique_ptr<T>& slot, A&... args);

    TDataModule1& dm_;
    QWidget* parent_;
    std::unique_ptr<TFrmCategories> categories_;
    std::unique_ptr<TFrmAircraftTypes> aircraftTypes_;
    std::unique_ptr<TFrmAircraft> aircraft_;
    std::unique_ptr<TFrmPilots> pilots_;
    std::unique_ptr<TFrmHoc> hoc_;
    std::unique_ptr<TFrmFlightCategories> flightCategories_;
    std::unique_ptr<TFrmSimulators> simulators_;
    std::unique_ptr<TFrmSimSessionTypes> simSessionTypes_;
    std::unique_ptr<TFrmLocations> locations_;
    std::unique_ptr<TFrmNewJob> newJob_;
    std::vector<QAction*> fileActions_;
};

} // namespace skylore
