#include "FrmNewJob.h"

#include "DM.h"
#include "Prompt.h"
#include "RecordsMessages.h"
#include "TimeHelpers.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace skylore {

TFrmNewJob::TFrmNewJob(TDataModule1& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmNewJob"));
    setWindowTitle(QStringLiteral("New Job"));
    auto* layout = new QVBoxLayout(this);
    for (const char* line :
         {"Congratulations on your new job!", "Use this tool to remove all aircraft you have flown in your previous",
          "job from the list of aircraft that you can choose from when entering",
          "a new flight. Likewise, you can use this tool to 'hide' all your", "forner colleagues from the list of pilots."})
        layout->addWidget(new QLabel(QString::fromUtf8(line)));

    auto* when = new QGroupBox(QStringLiteral("When did you start your new job?"));
    auto* whenLayout = new QVBoxLayout(when);
    DateStart = new QDateEdit(QDate::currentDate());
    DateStart->setCalendarPopup(true);
    DateStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateStart->setAccessibleName(QStringLiteral("Start of the new job"));
    whenLayout->addWidget(new QLabel(QStringLiteral("Aircraft you have flown and pilots you have flown with\n"
                                                    "after the cutoff date specified below are not affected.")));
    whenLayout->addWidget(DateStart);
    layout->addWidget(when);

    auto* what = new QGroupBox(QStringLiteral("What would you like to do?"));
    auto* whatLayout = new QVBoxLayout(what);
    BtnHidePilots = new QPushButton(QStringLiteral("Hide &Pilots I flew with in my previous job(s)"));
    BtnHideAircraft = new QPushButton(QStringLiteral("Hide &Aircraft I flew in my previous job(s)"));
    BtnHidePilots->setAutoDefault(false);
    BtnHideAircraft->setAutoDefault(false);
    whatLayout->addWidget(BtnHidePilots);
    whatLayout->addWidget(BtnHideAircraft);
    layout->addWidget(what);

    BtnOk = new QPushButton(QStringLiteral("&Ok"));
    BtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    layout->addLayout(buttons);

    connect(BtnHidePilots, &QPushButton::clicked, this, [this] { HidePilots(); });
    connect(BtnHideAircraft, &QPushButton::clicked, this, [this] { HideAircraft(); });
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmNewJob::Hide(QPushButton* button, bool pilots) {
    button->setEnabled(false);
    if (dm_.GetPrompt().AskYesNo(QString::fromUtf8(recmsg::HideQuestion))) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QDate d = DateStart->date();
        const double date = EncodeDate(d.year(), d.month(), d.day());
        try {
            if (pilots)
                dm_.HidePilotsUnusedSince(date);
            else
                dm_.HideAircraftUnusedSince(date);
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            dm_.GetPrompt().ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        QApplication::restoreOverrideCursor();
    }
    button->setEnabled(true);
}

} // namespace skylore
