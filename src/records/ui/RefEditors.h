// The eight reference-list editors. Each builds its detail groups on the
// shared editor pattern and says how it differs from it.
#pragma once

#include "RefEditor.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace skylore {

class TFrmCategories : public TRefEditor {
public:
    TFrmCategories(TDataModule1& dm, QWidget* parent = nullptr);
    QLineEdit* EditName;
    QLineEdit* EditDescription;
};

class TFrmAircraftTypes : public TRefEditor {
public:
    TFrmAircraftTypes(TDataModule1& dm, QWidget* parent = nullptr);
    QLineEdit* EditICAOType;
    QLineEdit* EditDescription;
    QComboBox* ComboCategory;
    QComboBox* ComboPropulsion;
    QSpinBox* SpinMTOM;
    QSpinBox* SpinCruiseSpeed;
    QCheckBox *CheckComplex, *CheckMultiCrew, *CheckMultiEngine, *CheckRetractable, *CheckTaildragger;
    QCheckBox* CheckInstrument;
    QComboBox *ComboDefaultHoc, *ComboDefaultCategory, *ComboDefaultApproach;
};

// Shared by the aircraft and simulator editors: a type lookup with a "..."
// button that opens the aircraft types editor on the record's type and, on
// OK, puts the chosen type into the record.
class TTypeChooser {
public:
    static void Open(TRefEditor& editor, TFrmAircraftTypes& types, const char* typeField);
};

class TFrmAircraft : public TRefEditor {
public:
    TFrmAircraft(TDataModule1& dm, TFrmAircraftTypes& types, QWidget* parent = nullptr);
    QLineEdit* EditRegistration;
    QComboBox* ComboType;
    QToolButton* BtnTypes;
    QCheckBox* CheckVisible;
};

class TFrmPilots : public TRefEditor {
public:
    TFrmPilots(TDataModule1& dm, QWidget* parent = nullptr);
    QLineEdit* EditName;
    QCheckBox* CheckVisible;
    QPlainTextEdit* EditNotes;
    QCheckBox *CheckP1, *CheckP2, *CheckTriTre;

protected:
    void NewRecord() override;
};

class TFrmHoc : public TRefEditor {
public:
    TFrmHoc(TDataModule1& dm, QWidget* parent = nullptr);
    QLineEdit* EditCapacity;
    QCheckBox *CheckPIC, *CheckCoPilot, *CheckDual, *CheckInstructor;
    QSpinBox* SpinMinutes;
    QDoubleSpinBox* SpinFactor;

protected:
    void NewRecord() override;
};

class TFrmFlightCategories : public TRefEditor {
public:
    TFrmFlightCategories(TDataModule1& dm, QWidget* parent = nullptr);
    QLineEdit* EditName;
};

class TFrmSimulators : public TRefEditor {
public:
    TFrmSimulators(TDataModule1& dm, TFrmAircraftTypes& types, QWidget* parent = nullptr);
    QLineEdit* EditCode;
    QComboBox* ComboType;
    QToolButton* BtnTypes;
    QLineEdit* EditLocation;
    QCheckBox* CheckVisible;

protected:
    void NewRecord() override;
};

class TFrmSimSessionTypes : public TRefEditor {
public:
    TFrmSimSessionTypes(TDataModule1& dm, QWidget* parent = nullptr);
    QLineEdit* EditSessionType;
};

} // namespace skylore
