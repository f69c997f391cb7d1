// Personal records: personal details, the reminders and the employment
// history, on three pages with one toolbar that moves through the table of
// the page shown.
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QAction;

namespace udb {
class TUdbTable;
}

namespace skylore {

class Prompt;
class TDataBinder;
class TDataModule1;
class TFrmReminders;

class TFrmPersonal : public QDialog {
public:
    TFrmPersonal(TDataModule1& dm, Prompt& prompt, QWidget* parent = nullptr);
    ~TFrmPersonal() override;

    // Positions the tables and loads the controls; the first page.
    void Prepare();

    // The table of the page shown (none on the first page).
    udb::TUdbTable* PageTable() const;
    void First();
    void Prior();
    void Next();
    void Last();
    void Add();
    void Delete();
    // "Check reminders now".
    void CheckRemindersNow();
    // "&Ok": posts what is being edited or inserted in the three tables.
    void Ok();
    // "&Cancel" (and Escape, and the close box): every pending edit cancelled.
    void reject() override;

    // The delete question; the shared dialog unless replaced (tests).
    std::function<bool()> ConfirmDelete;
    // Shows the reminders dialog; replaced by tests.
    std::function<int(TFrmReminders&)> RunReminders;
    // The currency rules the check shows (CurrencyAuthority).
    int CurrencyAuthority = 1;
    // Today for the check; the current date unless replaced.
    std::function<double()> Today;

    QTabWidget* Pages;
    QToolBar* ToolBar;
    QAction *ActFirst, *ActPrior, *ActNext, *ActLast, *ActAdd, *ActDelete;
    QLineEdit *Name, *DateOfBirth, *LicenceNumber;
    QLineEdit *Item, *ExpiryDate, *ReminderDate;
    QPlainTextEdit* ReminderNotes;
    QPushButton* CheckNow;
    QLineEdit *EmployerName, *Address1, *Address2, *Address3, *PostCode, *Telephone, *Fax, *StartDate,
        *StaffNumber, *EndDate;
    QPlainTextEdit* EmployerNotes;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    TFrmReminders* Reminders;

private:
    void UpdateActions();

    TDataModule1& dm_;
    Prompt& prompt_;
    TDataBinder* personal_;
    TDataBinder* reminders_;
    TDataBinder* employment_;
};

} // namespace skylore
