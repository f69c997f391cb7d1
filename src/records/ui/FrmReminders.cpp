#include "FrmReminders.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace skylore {

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;

QListWidget* List() {
    auto* l = new QListWidget;
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return l;
}

} // namespace

TFrmReminders::TFrmReminders(TDataModule1& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmReminders"));
    setWindowTitle(QStringLiteral("Reminders:"));
    Expired = List();
    Expiring = List();
    StopExpired = new QPushButton(QStringLiteral("Stop reminding me about the selected items"));
    StopExpiring = new QPushButton(QStringLiteral("Stop reminding me about the selected items"));
    CurrencyNote = new QLabel(QString::fromUtf8(kCurrencyCaveat));
    CurrencyNote->setWordWrap(true);
    OkButton = new QPushButton(QStringLiteral("&Ok"));
    OkButton->setDefault(true);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QString::fromUtf8(remindermsg::ExpiredHeading)));
    v->addWidget(Expired);
    v->addWidget(StopExpired, 0, Qt::AlignRight);
    v->addWidget(new QLabel(QString::fromUtf8(remindermsg::ExpiringHeading)));
    v->addWidget(Expiring);
    v->addWidget(StopExpiring, 0, Qt::AlignRight);
    v->addWidget(CurrencyNote);
    v->addWidget(OkButton, 0, Qt::AlignRight);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(StopExpired, &QPushButton::clicked, this, [this] { StopReminding(Expired); });
    connect(StopExpiring, &QPushButton::clicked, this, [this] { StopReminding(Expiring); });
    for (QListWidget* l : {Expired, Expiring})
        connect(l, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    resize(520, 460);
}

void TFrmReminders::Fill(const std::vector<TReminderEntry>& entries) {
    entries_ = entries;
    Expired->clear();
    Expiring->clear();
    bool currency = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const TReminderEntry& e = entries_[i];
        QListWidget* list = e.State == TReminderState::Expired ? Expired : Expiring;
        auto* item = new QListWidgetItem(e.Text, list);
        item->setData(kEntryRole, static_cast<int>(i));
        currency = currency || e.Source == TReminderSource::Currency;
    }
    const std::pair<QListWidget*, const char*> empty[] = {{Expired, remindermsg::NoExpired},
                                                          {Expiring, remindermsg::NoReminders}};
    for (const auto& [list, text] : empty)
        if (list->count() == 0) {
            auto* item = new QListWidgetItem(QString::fromUtf8(text), list);
            item->setFlags(Qt::ItemIsEnabled);
            item->setData(kEntryRole, -1);
        }
    CurrencyNote->setVisible(currency);
    UpdateButtons();
}

void TFrmReminders::UpdateButtons() {
    StopExpired->setEnabled(!Expired->selectedItems().isEmpty());
    StopExpiring->setEnabled(!Expiring->selectedItems().isEmpty());
}

void TFrmReminders::StopReminding(QListWidget* list) {
    for (QListWidgetItem* item : list->selectedItems()) {
        const int i = item->data(kEntryRole).toInt();
        if (i < 0 || i >= static_cast<int>(entries_.size()))
            continue;
        if (SilenceReminder(dm_, entries_[static_cast<std::size_t>(i)]))
            delete item;
        else
            item->setSelected(false);
    }
    UpdateButtons();
}

bool CheckReminders(TDataModule1& dm, int currencyAuthority, double today, TFrmReminders& form,
                    const std::function<int(TFrmReminders&)>& run) {
    const std::vector<TReminderEntry> entries = RemindersToShow(dm, today, currencyAuthority);
    if (entries.empty())
        return false;
    form.Fill(entries);
    run(form);
    return true;
}

} // namespace skylore
