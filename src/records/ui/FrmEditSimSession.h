// The editors of one simulator session: as trainee ("Simulator Session -
// Trainee") and as trainer ("Simulator Session - Trainer"). Each works on
// the data module's table, which its list window has put into insert state
// (Add) or positioned on the session (open); "&Ok" posts, "&Cancel" drops
// the pending edit.
//
// A crew field takes a name: when it is left, the pilot of that name with
// the field's role is found, or created with only that role.
#pragma once

#include "DataBinder.h"
#include "SimSessions.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace udb {
class TUdbTable;
}

namespace skylore {

class TDataModule1;
class TRecordEditors;
class TTimeCalc;
struct TSettings;

class TSimSessionEditor : public QDialog {
public:
    ~TSimSessionEditor() override;

    udb::TUdbTable& Table() const { return table_; }
    TDataBinder& Binder() const { return *binder_; }
    QPushButton* BtnOk() const { return ok_; }
    QPushButton* BtnCancel() const { return cancel_; }

    // Fills the lists and shows the record; showing the dialog runs it.
    virtual void Prepare() = 0;
    void Ok();
    void CancelEdit();
    void reject() override;

    // Runs a reference editor opened by a "..." button; exec() unless
    // replaced (tests).
    std::function<int(QDialog&)> RunRefEditor;

protected:
    struct TCrewField {
        QComboBox* Combo;
        const char* Column;
        TPilotRoles Role;
    };

    TSimSessionEditor(TDataModule1& dm, udb::TUdbTable& table, TRecordEditors& editors, QWidget* parent);

    TDataModule1& Dm() const { return dm_; }
    TRecordEditors& Editors() const { return editors_; }
    bool Inserting() const;
    // Puts the record into edit state unless it is being inserted, then
    // writes; a failure is shown. False when it failed.
    bool Write(const std::function<void(udb::TUdbTable&)>& write);
    void ShowError(const QString& text);
    std::int32_t Stored(const char* column) const;

    // Up and down in a date field add and subtract a day.
    void WatchDateKeys(QLineEdit* edit, const char* column);
    virtual void DateShifted(const char*) {}

    // Fills the field's list (visible pilots of its role), ensures and
    // selects the stored pilot.
    void ShowCrew(const TCrewField& field);
    // The field left: clears the column, or stores the pilot found by name
    // (hidden ones too with `anyPilot`) or created.
    void CrewLeft(const TCrewField& field, bool anyPilot);
    void StorePilot(const TCrewField& field, std::int32_t id);
    void ShowSimulator(QComboBox* list, const char* column);
    // Opens the simulators editor on `current`; the chosen simulator's id,
    // or 0 when cancelled.
    std::int32_t ChooseSimulator(std::int32_t current);
    // Opens the session types editor on the column's type; on OK stores the
    // chosen type.
    void ChooseSessionType(const char* column);
    static QToolButton* Ellipsis(const QString& hint);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool ready_ = false; // the change guard: reactions run only once shown

private:
    TDataModule1& dm_;
    udb::TUdbTable& table_;
    TRecordEditors& editors_;
    TDataBinder* binder_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::vector<std::pair<QLineEdit*, const char*>> dateFields_;

protected:
    QWidget* body_; // the editor's groups go here
};

class TFrmEditSimSession : public TSimSessionEditor {
public:
    TFrmEditSimSession(TDataModule1& dm, TSettings& settings, TTimeCalc& calc, TRecordEditors& editors,
                       QWidget* parent = nullptr);

    void Prepare() override;

    QComboBox* ComboSimulator;
    QToolButton* BtnSimulators;
    QComboBox* ComboSessionType;
    QToolButton* BtnSessionTypes;
    QLineEdit* EditDate;
    QLineEdit* EditStart;
    QLineEdit* EditFinish;
    QLineEdit* EditDuration;
    QCheckBox* CheckExpires;
    QLineEdit* EditExpiryDate;
    QComboBox* ComboP1;
    QComboBox* ComboP2;
    QComboBox* ComboTrainer;
    QLineEdit* EditPractice;
    QLineEdit* EditRemarks;

private:
    void TimesChanged();
    void DurationLeft();
    void DateLeft();
    void ExpiresClicked(bool on);
    void ExpiryLeft();
    void ShowTimes();
    void ShowExpiry();
    void DateShifted(const char* column) override;
    void SetInputMask();

    TSettings& settings_;
    TTimeCalc& calc_;
    TCrewField p1_, p2_, trainer_;
};

class TFrmEditTrainerSimSession : public TSimSessionEditor {
public:
    TFrmEditTrainerSimSession(TDataModule1& dm, TRecordEditors& editors, QWidget* parent = nullptr);

    void Prepare() override;

    QLineEdit* EditDate;
    QComboBox* ComboSimulator;
    QToolButton* BtnSimulators;
    QLineEdit* EditLocation;
    struct TSeat {
        QComboBox* ComboName;
        QToolButton* BtnPilots;
        QComboBox* ComboSessionType;
        QToolButton* BtnSessionTypes;
        QCheckBox* CheckPass;
        QCheckBox* CheckLicenceSigned;
        QPlainTextEdit* EditNotes;
    };
    TSeat P1, P2;

private:
    void BuildSeat(TSeat& seat, QWidget* group, const QString& nameCaption, const std::string& prefix);
    void SimulatorChosen(std::int32_t id);
    void OpenPilots(const TCrewField& field);

    TCrewField p1_, p2_;
};

} // namespace skylore
