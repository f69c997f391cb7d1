// The flight form: one flight added or edited in a modal dialog of two pages.
// Every rule lives in TFlightEntry; the dialog shows what the working copy
// holds, passes each change of a field on to its reaction, and moves the
// focus as the automatic advance says.
#pragma once

#include "FlightEntry.h"

#include <QDialog>

#include <array>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace skylore {

class Prompt;
class TDataModule1;
class TFrmAircraft;
class TFrmLocations;
class TRecordEditors;
class TTimeCalc;
struct TSettings;

// The captions of the user columns of the flights grid, for the labels of
// the form's user fields.
struct TUserCaptions {
    std::array<QString, 4> Time, Bool, Int, Number;
};

class TFrmFlt : public QDialog {
public:
    TFrmFlt(TDataModule1& dm, TSettings& settings, TTimeCalc& calc, Prompt& prompt, TRecordEditors& editors,
            QWidget* parent = nullptr);
    ~TFrmFlt() override;

    TFlightEntry& Entry() { return entry_; }
    void SetUserCaptions(const TUserCaptions& captions);

    // The buttons.
    void Ok();
    void NewFlight();
    void reject() override;

    // What the dialog asks outside itself; real dialogs unless replaced (tests).
    std::function<bool(TFrmAircraft&)> RunAircraftEditor;
    std::function<bool(TFrmLocations&)> RunLocationsEditor;
    std::function<QStringList()> ChooseAttachmentFiles;
    std::function<QString(const QString& proposedName)> ChooseSaveFile;
    // Shows the route menu and answers the entry chosen (nullptr: none).
    std::function<QAction*(QMenu&, const QPoint& global)> ExecRouteMenu;

    // The route menu as a right click on "From / To:" opens it.
    void OpenRouteMenu(const QPoint& global);

    QTabWidget* Pages;
    QDateEdit* EditDate;
    QComboBox* ComboAircraft;
    QToolButton* BtnAircraft;
    QComboBox* ComboCapacity;
    QComboBox *ComboP1, *ComboP2;
    QGroupBox* GroupRoute;
    QLineEdit *EditFrom, *EditTo;
    QToolButton *BtnFrom, *BtnTo;
    QTimeEdit *EditOff, *EditOn;
    QLineEdit *EditTotal, *EditDay, *EditNight, *EditIFR;
    QSpinBox *SpinDayTakeOffs, *SpinNightTakeOffs;
    QComboBox *ComboApp1Type, *ComboApp2Type;
    QSpinBox *SpinApp1Count, *SpinApp2Count;
    QSpinBox *SpinDayLandings, *SpinNightLandings;
    QCheckBox* CheckAutoland;
    QComboBox* ComboCategory;
    QPlainTextEdit* EditRemarks;
    std::array<QLabel*, 4> LabelUserTime;
    std::array<QLineEdit*, 4> EditUserTime;
    std::array<QCheckBox*, 4> CheckUserBool;
    std::array<QLabel*, 4> LabelUserInt, LabelUserNumber;
    std::array<QSpinBox*, 4> SpinUserInt;
    std::array<QDoubleSpinBox*, 4> SpinUserNumber;
    QListWidget* ListAttachments;
    QPushButton *BtnAttachAdd, *BtnAttachDelete, *BtnAttachSave;
    QSpinBox* SpinDistance;
    QPushButton *BtnOk, *BtnNewFlight, *BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildGeneralPage(QWidget* page);
    void BuildAdditionalPage(QWidget* page);
    void Connect();
    void Prepare();
    void SetInputMasks();
    void FillAircraftList();
    void FillCrewLists();
    void FillLookups();
    void ShowFields();
    void ShowDate();
    void ShowCounts();
    void ShowTimes();
    void ShowDistance();
    void ShowRoute();
    void ShowCrew();
    void ShowAircraft();
    void ShowCapacity();
    void ShowAttachments();
    void ShowCaption();
    QString TimeText(int field) const;
    void FocusField(TEntryField field);
    void Advance(TEntryField from);
    TEntryField FieldOf(QObject* widget) const;
    void DateLeft();
    void AircraftTextChanged(const QString& text);
    void PilotLeft(TCrewSeat seat);
    void RouteLeft(TRouteEnd end);
    void RouteEllipsis(TRouteEnd end);
    void AircraftEllipsis();
    std::optional<std::int32_t> AddUnknownAircraft(const QString& registration);
    void AddAttachments();
    void DeleteAttachment();
    void SaveAttachment();
    // Runs a reaction; a refused value is shown as a message.
    bool Guarded(const std::function<void()>& reaction);
    void FocusChanged(QWidget* old, QWidget* now);

    TDataModule1& dm_;
    TSettings& settings_;
    Prompt& prompt_;
    TRecordEditors& editors_;
    TFlightEntry entry_;
    bool ready_ = false;
    int digits_ = 0; // digit keys typed in the current field, for the automatic advance
    std::map<TEntryField, QWidget*> fields_;
};

} // namespace skylore
