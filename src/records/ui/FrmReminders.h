// The reminders dialog: what has expired and what is about to expire, each
// list with "Stop reminding me about the selected items".
#pragma once

#include "Reminders.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace skylore {

class TDataModule1;

class TFrmReminders : public QDialog {
public:
    explicit TFrmReminders(TDataModule1& dm, QWidget* parent = nullptr);

    // Fills both lists from the entries (a list without any gets its
    // "(No ... found)" line, which carries no entry).
    void Fill(const std::vector<TReminderEntry>& entries);
    // Silences the selected entries of a list; a line whose row could not be
    // silenced stays.
    void StopReminding(QListWidget* list);

    QListWidget* Expired;
    QListWidget* Expiring;
    QPushButton* StopExpired;
    QPushButton* StopExpiring;
    QLabel* CurrencyNote;
    QPushButton* OkButton;

private:
    void UpdateButtons();

    TDataModule1& dm_;
    std::vector<TReminderEntry> entries_;
};

// The reminder check: the entries due today (with the currency rules of
// `currencyAuthority`) in the dialog, shown through `run` when there is at
// least one. True when it was shown.
bool CheckReminders(TDataModule1& dm, int currencyAuthority, double today, TFrmReminders& form,
                    const std::function<int(TFrmReminders&)>& run);

} // namespace skylore
