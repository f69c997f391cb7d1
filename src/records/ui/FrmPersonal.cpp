#include "FrmPersonal.h"

#include "DM.h"
#include "DataBinder.h"
#include "EditorParts.h"
#include "FrmDelete.h"
#include "FrmReminders.h"
#include "Prompt.h"
#include "Reminders.h"
#include "TimeHelpers.h"

#include <QAction>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace skylore {

namespace {

QLineEdit* Edit(const char* hint = nullptr) {
    auto* e = new QLineEdit;
    if (hint)
        e->setToolTip(QString::fromUtf8(hint));
    return e;
}

void CancelPending(udb::TUdbTable& t) {
    try {
        if (t.Active() && (t.State() == udb::dsEdit || t.State() == udb::dsInsert))
            t.Cancel();
    } catch (...) {
    }
}

} // namespace

TFrmPersonal::TFrmPersonal(TDataModule1& dm, Prompt& prompt, QWidget* parent)
    : QDialog(parent), dm_(dm), prompt_(prompt) {
    setObjectName(QStringLiteral("FrmPersonal"));
    setWindowTitle(QStringLiteral("Personal Details:"));
    ConfirmDelete = [this] { return TFrmDelete::Confirm(this); };
    RunReminders = [](TFrmReminders& f) { return f.exec(); };
    Today = [] {
        const QDate d = QDate::currentDate();
        return EncodeDate(d.year(), d.month(), d.day());
    };
    Reminders = new TFrmReminders(dm_, this);

    ToolBar = new QToolBar;
    ActFirst = AddToolAction(ToolBar, QStyle::SP_MediaSkipBackward, QStringLiteral("First"),
                             QStringLiteral("Go to the first reminder in the database"));
    ActPrior = AddToolAction(ToolBar, QStyle::SP_MediaSeekBackward, QStringLiteral("Previous"),
                             QStringLiteral("Go to the previous reminder in the database"));
    ActNext = AddToolAction(ToolBar, QStyle::SP_MediaSeekForward, QStringLiteral("Next"),
                            QStringLiteral("Go to the next reminder in the database"));
    ActLast = AddToolAction(ToolBar, QStyle::SP_MediaSkipForward, QStringLiteral("Last"),
                            QStringLiteral("Go to the last reminder in the database"));
    ActAdd = AddToolAction(ToolBar, QStyle::SP_FileDialogNewFolder, QStringLiteral("Add"),
                           QStringLiteral("Add a new reminder to the database"));
    ActDelete = AddToolAction(ToolBar, QStyle::SP_TrashIcon, QStringLiteral("Delete"),
                              QStringLiteral("Delete this reminder from the database"));
    KeepButtonsOutOfTabOrder(ToolBar);
    connect(ActFirst, &QAction::triggered, this, [this] { First(); });
    connect(ActPrior, &QAction::triggered, this, [this] { Prior(); });
    connect(ActNext, &QAction::triggered, this, [this] { Next(); });
    connect(ActLast, &QAction::triggered, this, [this] { Last(); });
    connect(ActAdd, &QAction::triggered, this, [this] { Add(); });
    connect(ActDelete, &QAction::triggered, this, [this] { Delete(); });

    Pages = new QTabWidget;
    // Personal information.
    Name = Edit("Your name");
    DateOfBirth = Edit("Your date of birth");
    LicenceNumber = Edit("Your staff number");
    auto* info = new QWidget;
    auto* infoForm = new QFormLayout(info);
    infoForm->addRow(QStringLiteral("&Name:"), Name);
    infoForm->addRow(QStringLiteral("Date of &Birth:"), DateOfBirth);
    infoForm->addRow(QStringLiteral("&Licence Number:"), LicenceNumber);
    Pages->addTab(info, QStringLiteral("Personal &Information:"));
    // Reminders.
    Item = Edit("Description of the item, e.g. 'Medical'.");
    ExpiryDate = Edit("Date at which this item expires");
    ReminderDate = Edit("Date after which the program starts reminding you");
    ReminderNotes = new QPlainTextEdit;
    ReminderNotes->setToolTip(QStringLiteral("Notes (e.g. telephone numbers)"));
    CheckNow = new QPushButton(QStringLiteral("Check reminders now"));
    CheckNow->setToolTip(QStringLiteral("Run through all reminders in the database to see if anything is overdue."));
    auto* rem = new QWidget;
    auto* remForm = new QFormLayout(rem);
    remForm->addRow(QStringLiteral("I&tem:"), Item);
    remForm->addRow(QStringLiteral("E&xpiry Date:"), ExpiryDate);
    remForm->addRow(QStringLiteral("&Start reminding me:"), ReminderDate);
    remForm->addRow(QStringLiteral("&Notes:"), ReminderNotes);
    remForm->addRow(CheckNow);
    Pages->addTab(rem, QStringLiteral("&Reminders:"));
    connect(CheckNow, &QPushButton::clicked, this, [this] { CheckRemindersNow(); });
    // Employment history.
    EmployerName = Edit();
    Address1 = Edit();
    Address2 = Edit();
    Address3 = Edit();
    PostCode = Edit();
    Telephone = Edit();
    Fax = Edit();
    StartDate = Edit();
    StaffNumber = Edit();
    EndDate = Edit();
    EmployerNotes = new QPlainTextEdit;
    auto* emp = new QWidget;
    auto* empForm = new QFormLayout(emp);
    empForm->addRow(QStringLiteral("N&ame:"), EmployerName);
    empForm->addRow(QStringLiteral("A&dress:"), Address1);
    empForm->addRow(QString(), Address2);
    empForm->addRow(QString(), Address3);
    empForm->addRow(QStringLiteral("&Postcode:"), PostCode);
    empForm->addRow(QStringLiteral("&Telephone:"), Telephone);
    empForm->addRow(QStringLiteral("&Fax:"), Fax);
    empForm->addRow(QStringLiteral("Date of &Joining:"), StartDate);
    empForm->addRow(QStringLiteral("&Staff number:"), StaffNumber);
    empForm->addRow(QStringLiteral("Date of &Leaving:"), EndDate);
    empForm->addRow(QStringLiteral("&Notes:"), EmployerNotes);
    Pages->addTab(emp, QStringLiteral("&Employment History:"));
    connect(Pages, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });

    personal_ = new TDataBinder(dm_.TablePersonalDetails, prompt_, this);
    personal_->BindText(Name, "Name");
    personal_->BindDate(DateOfBirth, "DateOfBirth");
    personal_->BindText(LicenceNumber, "LicenceNumber");
    reminders_ = new TDataBinder(dm_.TableReminders, prompt_, this);
    reminders_->BindText(Item, "Description");
    reminders_->BindDate(ExpiryDate, "ExpiryDate");
    reminders_->BindDate(ReminderDate, "ReminderDate");
    reminders_->BindMemo(ReminderNotes, "Notes");
    employment_ = new TDataBinder(dm_.TableEmploymentHistory, prompt_, this);
    employment_->BindText(EmployerName, "Employer_Name");
    employment_->BindText(Address1, "Employer_Address_1");
    employment_->BindText(Address2, "Employer_Address_2");
    employment_->BindText(Address3, "Employer_Address_3");
    employment_->BindText(PostCode, "Employer_PostCode");
    employment_->BindText(Telephone, "Employer_Telephone");
    employment_->BindText(Fax, "Employer_Fax");
    employment_->BindDate(StartDate, "Employer_StartDate");
    employment_->BindText(StaffNumber, "Employer_Staffnumber");
    employment_->BindDate(EndDate, "Employer_EndDate");
    employment_->BindMemo(EmployerNotes, "Employer_Notes");
    for (TDataBinder* b : {personal_, reminders_, employment_}) {
        b->OnError = [this](const std::exception& e) { ShowFailure(prompt_, e); };
        b->OnDataSetChanged = [this] { UpdateActions(); };
    }

    OkButton = new QPushButton(QStringLiteral("&Ok"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    connect(OkButton, &QPushButton::clicked, this, [this] { Ok(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* v = new QVBoxLayout(this);
    v->addWidget(ToolBar);
    v->addWidget(Pages);
    v->addLayout(buttons);
    resize(480, 520);
}

TFrmPersonal::~TFrmPersonal() = default;

void TFrmPersonal::Prepare() {
    for (udb::TUdbTable* t : {&dm_.TablePersonalDetails, &dm_.TableReminders, &dm_.TableEmploymentHistory})
        RunCommand(prompt_, [t] {
            if (t->Active())
                t->First();
        });
    for (TDataBinder* b : {personal_, reminders_, employment_})
        b->Refresh();
    Pages->setCurrentIndex(0);
    UpdateActions();
}

udb::TUdbTable* TFrmPersonal::PageTable() const {
    switch (Pages->currentIndex()) {
    case 1: return &dm_.TableReminders;
    case 2: return &dm_.TableEmploymentHistory;
    default: return nullptr;
    }
}

void TFrmPersonal::UpdateActions() {
    udb::TUdbTable* t = PageTable();
    const bool on = t && t->Active();
    for (QAction* a : {ActFirst, ActPrior, ActNext, ActLast, ActAdd})
        a->setEnabled(on);
    bool rows = false;
    if (on) {
        try {
            rows = !t->IsEmpty();
        } catch (...) {
        }
    }
    ActDelete->setEnabled(rows);
}

namespace {

void Move(udb::TUdbTable* t, Prompt& prompt, void (udb::TUdbTable::*move)()) {
    if (!t || !t->Active())
        return;
    RunCommand(prompt, [t, move] {
        if (t->State() == udb::dsEdit || t->State() == udb::dsInsert)
            t->Post();
        (t->*move)();
    });
}

} // namespace

void TFrmPersonal::First() {
    Move(PageTable(), prompt_, &udb::TUdbTable::First);
}
void TFrmPersonal::Prior() {
    Move(PageTable(), prompt_, &udb::TUdbTable::Prior);
}
void TFrmPersonal::Next() {
    Move(PageTable(), prompt_, &udb::TUdbTable::Next);
}
void TFrmPersonal::Last() {
    Move(PageTable(), prompt_, &udb::TUdbTable::Last);
}

void TFrmPersonal::Add() {
    udb::TUdbTable* t = PageTable();
    if (!t || !t->Active())
        return;
    RunCommand(prompt_, [t] {
        if (t->State() == udb::dsEdit || t->State() == udb::dsInsert)
            t->Post();
        t->Append();
    });
    UpdateActions();
}

void TFrmPersonal::Delete() {
    udb::TUdbTable* t = PageTable();
    if (!t || !t->Active() || t->IsEmpty())
        return;
    if (!ConfirmDelete())
        return;
    RunCommand(prompt_, [t] {
        if (t->State() == udb::dsInsert)
            t->Cancel();
        else
            t->Delete();
    });
    UpdateActions();
}

void TFrmPersonal::CheckRemindersNow() {
    // What was typed counts.
    if (dm_.TableReminders.Active() &&
        (dm_.TableReminders.State() == udb::dsEdit || dm_.TableReminders.State() == udb::dsInsert))
        if (!RunCommand(prompt_, [this] { dm_.TableReminders.Post(); }))
            return;
    if (!CheckReminders(dm_, CurrencyAuthority, Today(), *Reminders, RunReminders))
        prompt_.ShowMessage(MessageKind::Information, QString::fromUtf8(remindermsg::NoOverdue));
}

void TFrmPersonal::Ok() {
    for (udb::TUdbTable* t : {&dm_.TablePersonalDetails, &dm_.TableReminders, &dm_.TableEmploymentHistory}) {
        if (!t->Active() || (t->State() != udb::dsEdit && t->State() != udb::dsInsert))
            continue;
        if (!RunCommand(prompt_, [t] { t->Post(); }))
            return; // stays open on the row that was refused
    }
    accept();
}

void TFrmPersonal::reject() {
    for (udb::TUdbTable* t : {&dm_.TablePersonalDetails, &dm_.TableReminders, &dm_.TableEmploymentHistory})
        CancelPending(*t);
    QDialog::reject();
}

} // namespace skylore
